/*
 * Wraps single libxcb requests so that callers get plain values instead of replies to check and
 * free. The functions that ask for a reply block until it arrives, and a failed request becomes an
 * empty result, none or XCB_ATOM_NONE. propertyValue32 builds on propertyValues32 and so shares
 * its checks. The connection stays the caller's.
 */
#include "platform/x11/xcbhelpers.h"

#include <cstring>

namespace xcb {

Display connect(const char* displayName) {
    Display display;
    int screenNumber = 0;
    display.connection = xcb_connect(displayName, &screenNumber);
    // The failed connection is still handed back, since libxcb wants it released with
    // xcb_disconnect too.
    if (xcb_connection_has_error(display.connection))
        return display;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        display.screen = it.data;
    return display;
}

void sync(xcb_connection_t* connection) {
    // The focus itself is not wanted. The server handles a connection's requests in order, so this
    // reply shows that the earlier ones are done.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

QList<quint32> propertyValues32(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t property, xcb_atom_t type, quint32 maxValues) {
    QList<quint32> values;
    // The length of the request counts 32-bit units, as the values do.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, maxValues),
        nullptr));
    // A missing property answers with format 0. One of another type reports its real format but
    // carries no values, which gives a count of 0 below.
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

std::optional<quint32> propertyValue32(xcb_connection_t* connection, xcb_window_t window,
                                       xcb_atom_t property, xcb_atom_t type) {
    const QList<quint32> values = propertyValues32(connection, window, property, type, 1);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // Both ends count: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<uint8_t>(count)),
        nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return std::nullopt;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The table holds perCode keysyms for each keycode in turn. With 7 per code and a lowest code
    // of 8, index 15 belongs to keycode 8 + 15 / 7 = 10.
    for (int i = 0; i < total && i < count * perCode; ++i)
        if (keysyms[i] == keysym)
            return static_cast<xcb_keycode_t>(setup->min_keycode + i / perCode);
    return std::nullopt;
}

} // namespace xcb
