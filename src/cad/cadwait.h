#pragma once

#include <QtGlobal>
#include <functional>

class QEventLoop;

// How the thread waits for the CAD's answer to an automation call. The wait
// runs the thread's events, so that the window repaints, answers the window
// manager and can be closed; user input to the program's windows is held
// meanwhile and delivered, in its order, once the outermost wait is over, as
// the automation's wait keeps it waiting.
//
// Two things end waits early and stay in force, because the CAD they are
// about will not answer the next call either:
//  - abandon(): the program is closing; every wait, now and later, ends at
//    once, and no call is made any more.
//  - a call that has no answer within its limit: the CAD does not answer.
//    Later calls of the same command fail at once, until the next command
//    clears it (clearNoAnswer).
namespace cadwait {

// A call other than a point prompt that has no answer after this long ends
// its command: the CAD does not answer. Busy retries count towards it.
inline constexpr int noAnswerAfterMs = 30000;
// For calls that wait for the user, such as point prompts.
inline constexpr int withoutLimit = -1;

// The names of the CadError of a call that had no answer in time, and of one
// given up because the program is closing.
inline constexpr char noAnswerError[] = "letravo.CadDoesNotAnswer";
inline constexpr char abandonedError[] = "letravo.CallAbandoned";

enum class Outcome {
    Done,      // `isDone` held
    TimedOut,  // the time ran out first
    Abandoned, // abandon() was called
};

// Runs the thread's events until `isDone()` holds, `timeoutMs` has passed
// (withoutLimit: never), or the waits are abandoned. `isDone` is checked
// first, and again each time `arm` has its loop woken: `arm` connects
// whatever reports progress to the loop's quit().
Outcome waitUntil(const std::function<bool()>& isDone, const std::function<void(QEventLoop&)>& arm,
                  int timeoutMs);
// A pause between two calls that, like a call's wait, lets the window be
// closed; false when it was cut short by abandon().
bool pause(int ms);

// True while a wait runs on this thread.
bool isWaiting();

void abandon();
bool isAbandoned();
// For tests, which go on after abandoning.
void resetAbandoned();

void setNoAnswer();
bool hasNoAnswer();
void clearNoAnswer();

} // namespace cadwait
