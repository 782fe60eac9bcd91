/*
 * Looks up the _NET_WM_STATE atom once, then filters the application's native events so that a
 * deletion of that property on one of its own top-level windows is answered with an empty list.
 */
#include "x11_states.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

class DeletedStateFilter : public QAbstractNativeEventFilter {
public:
    DeletedStateFilter(xcb_connection_t* connection, xcb_atom_t state) : connection_(connection), state_(state) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by a client: 0x9c and 0x1c both give 28,
        // XCB_PROPERTY_NOTIFY.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        // The write below raises a notify too, but as a new value, so the filter never answers
        // itself.
        if (notify->atom != state_ || notify->state != XCB_PROPERTY_DELETE || !ours(notify->window))
            return false;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, notify->window, state_, XCB_ATOM_ATOM, 32, 0, nullptr);
        // xcb buffers requests; unflushed, the write could wait.
        xcb_flush(connection_);
        return false;  // Qt sees the deletion too, and ignores it
    }

private:
    static bool ours(xcb_window_t window)
    {
        // handle() comes first because winId() would create a missing native window.
        for (const QWindow* top : QGuiApplication::topLevelWindows())
            if (top->handle() != nullptr && top->winId() == window)
                return true;
        return false;
    }

    xcb_connection_t* connection_;
    xcb_atom_t state_;
};

}  // namespace

void followDeletedWindowStates()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    constexpr char name[] = "_NET_WM_STATE";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (reply == nullptr)
        return;
    // Static because Qt stores the pointer without owning the filter.
    static DeletedStateFilter filter(connection, reply->atom);
    std::free(reply);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}
