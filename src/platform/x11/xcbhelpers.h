#pragma once

// The few libxcb requests that both the program's window services and the
// end-to-end tests' synthetic input make: each tool opens a connection of
// its own to the X server, and reads the same kinds of property.

#include <QList>
#include <cstdlib>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace xcb {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
// A reply of libxcb, which the caller frees with free().
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// A connection to `displayName` ($DISPLAY when null) and its default screen;
// the screen is null when the server could not be reached. The connection
// is always to be closed with xcb_disconnect.
struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
};
Display connect(const char* displayName);

// A round trip: every request before it has been carried out on return.
void sync(xcb_connection_t* connection);

// The atom of `name`, made if the server has none yet; XCB_ATOM_NONE when
// the server did not answer.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// Up to `maxValues` values of a property of format 32 and type `type`
// (XCB_GET_PROPERTY_TYPE_ANY for any); empty when the window has no such
// property.
QList<quint32> propertyValues32(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t property, xcb_atom_t type, quint32 maxValues);
// The first value of such a property, as WM_STATE or _NET_ACTIVE_WINDOW hold it.
std::optional<quint32> propertyValue32(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t property, xcb_atom_t type);

// The first keycode whose keyboard mapping has `keysym`, for XTest to press.
std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym);

} // namespace xcb
