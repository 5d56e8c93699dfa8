#pragma once

class QWidget;

// SIGTERM (logout, shutdown, kill) and SIGINT (Ctrl+C in a terminal) close
// `window` as its close button does, so that its settings are written;
// without this the signal would end the process on the spot. A modal box
// that is open is dismissed first. Call once, from the GUI thread.
void closeOnTerminationSignals(QWidget* window);
