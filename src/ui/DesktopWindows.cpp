/*
 * Answers whether a window on the X11 desktop has a title that begins with a given text. It works
 * over the connection Qt already holds: property names become atoms, the window list is read from
 * the root window, and titles are fetched window by window until one matches. Requests wait for
 * their replies, and a missing reply counts as an empty answer. Without xcb in the build, or
 * without an X11 connection at run time, the result is false.
 */
#include "ui/DesktopWindows.h"

#include <QGuiApplication>

#ifdef KELVANE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>
#endif

namespace kelvane::ui {

#ifdef KELVANE_HAVE_XCB

namespace {

// Replies of xcb are malloc'ed.
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

// The 1 passed to xcb_intern_atom asks for existing atoms only: a name that nobody has registered
// gives XCB_ATOM_NONE instead of a new atom on the server.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of a window as bytes; empty when it has none.
QByteArray propertyOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                      xcb_atom_t type) {
    // 65536 units of four bytes are 262144 bytes; whatever a property holds beyond that is not
    // read.
    constexpr uint32_t longestProperty = 1 << 16; // in 32-bit units
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, longestProperty),
            nullptr),
        &std::free);
    if (reply == nullptr) {
        return {};
    }
    // QByteArray copies the bytes, which is needed because the reply that holds them is freed on
    // return.
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The windows of the desktop's programs: the window manager's list, or without a window manager
// the root window's children.
std::vector<xcb_window_t> topLevelWindows(xcb_connection_t* connection, xcb_window_t root) {
    const QByteArray listed =
        propertyOf(connection, root, atomNamed(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // The division gives whole window ids: 12 bytes make 3 windows, and an absent property makes
    // none, which leads to the tree query below.
    std::vector<xcb_window_t> windows(static_cast<std::size_t>(listed.size()) /
                                      sizeof(xcb_window_t));
    std::memcpy(windows.data(), listed.constData(), windows.size() * sizeof(xcb_window_t));
    if (!windows.empty()) {
        return windows;
    }
    const ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (tree != nullptr) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

} // namespace

bool desktopHasWindowTitled(const QString& titleStart) {
    const auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    // The iterator stands at the first screen, so windows under another screen's root are not
    // looked at.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t wmName = atomNamed(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atomNamed(connection, "UTF8_STRING");
    for (const xcb_window_t window : topLevelWindows(connection, root)) {
        QByteArray title = propertyOf(connection, window, wmName, utf8);
        // A window without a UTF-8 title is judged by its older WM_NAME property.
        if (title.isEmpty()) {
            title = propertyOf(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        }
        if (QString::fromUtf8(title).startsWith(titleStart)) {
            return true;
        }
    }
    return false;
}

#else

bool desktopHasWindowTitled(const QString&) {
    return false;
}

#endif

} // namespace kelvane::ui
