// Window states on X11 as the window manager leaves them. Qt follows a window's _NET_WM_STATE only
// when the property is changed; a manager that restores a window by deleting the property (fluxbox
// does) leaves Qt believing the window is still maximised or full screen, and the window never fixed
// back at its size. Where the property of a window of the program's is deleted, it is written back
// with no state in it, which Qt then reads as the window's return to normal.
#pragma once

// Watches every window of the program, once the application stands; does nothing but on X11.
void followDeletedWindowStates();
