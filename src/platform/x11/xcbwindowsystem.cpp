/*
 * Finds, inspects, activates, marks and paints over other programs' windows, sends Escape and
 * copies the screen, over an X connection of its own. A null m_screen means there is no server:
 * the window and screen operations test it and return an empty result, while several helpers rely
 * on their caller having done so. Window lists come from the server bottom to top, so code that
 * wants the topmost window first walks them backwards. Activation asks the window manager when it
 * announces support and otherwise changes stacking and focus directly. Operations that change
 * something end with a round trip, so the server has handled the requests on return.
 */
#include "platform/x11/xcbwindowsystem.h"

#include "platform/x11/xcbhelpers.h"

#include <bit>
#include <cstdlib>
#include <vector>
#include <xcb/xtest.h>

namespace {

using xcb::Reply;

// ICCCM WM_STATE values.
constexpr quint32 kWmStateNormal = 1;
constexpr quint32 kWmStateIconic = 3;
constexpr quint32 kEscapeKeysym = 0xff1b;
// Frames of window managers nest the client a few levels down.
constexpr int kMaxFrameDepth = 4;

// The result points into the connection's setup data: do not free it, and do not use it after the
// disconnect.
const xcb_visualtype_t* visualOf(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == id)
                return v.data;
    return nullptr;
}

// An 8-bit channel value placed into the bits of `mask`, and back.
quint32 toMask(int value, quint32 mask) {
    // An empty mask has no lowest bit: countr_zero would give 32, and shifting a 32-bit value by
    // that is undefined.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const quint32 top = mask >> shift;
    // Scales 0..255 to 0..top, rounded to nearest. For mask 0xf800 the shift is 11 and top is 31,
    // so 128 becomes (3968 + 127) / 255 = 16, stored as 0x8000.
    return ((static_cast<quint32>(value) * top + 127) / 255) << shift;
}

int fromMask(quint32 pixel, quint32 mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const quint32 top = mask >> shift;
    // The same scaling reversed, also rounded: 16 of 31 becomes (4080 + 15) / 31 = 132. Narrow
    // channels therefore do not give back the exact value that went in, but 0 and full intensity
    // survive.
    return static_cast<int>((((pixel & mask) >> shift) * 255 + top / 2) / top);
}

} // namespace

XcbWindowSystem::XcbWindowSystem(const char* displayName) {
    // The connection is kept even when it failed, so that the destructor can release it; the null
    // screen is what marks the failure.
    const xcb::Display display = xcb::connect(displayName);
    m_connection = display.connection;
    m_screen = display.screen;
}

XcbWindowSystem::~XcbWindowSystem() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 XcbWindowSystem::atom(const char* name) {
    const QByteArray key(name);
    if (auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    const quint32 value = xcb::internAtom(m_connection, name);
    // A failed lookup is not remembered, so the next call asks the server again.
    if (value != XCB_ATOM_NONE)
        m_atoms.insert(key, value);
    return value;
}

// Empty also when the window has been destroyed in the meantime, as the query then has no reply.
QList<quint32> XcbWindowSystem::children(quint32 window) {
    QList<quint32> result;
    if (!m_screen || window == 0)
        return result;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return result;
    const xcb_window_t* kids = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    result.reserve(count);
    for (int i = 0; i < count; ++i) // bottom to top, as the server lists them
        result.append(kids[i]);
    return result;
}

// 0 stands for a failed query as well as for the root window, which has no parent; loops that
// climb the tree must stop on it.
quint32 XcbWindowSystem::parentOf(quint32 window) {
    if (!m_screen || window == 0)
        return 0;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    return tree ? tree->parent : 0;
}

// The property's type is the same atom as its name, hence the atom passed twice. None means that
// no window manager has marked this window as a client.
std::optional<quint32> XcbWindowSystem::wmState(quint32 window) {
    const quint32 wmStateAtom = atom("WM_STATE");
    return xcb::propertyValue32(m_connection, window, wmStateAtom, wmStateAtom);
}

// Viewable means mapped together with all its ancestors, so a mapped window inside an unmapped
// frame does not count.
bool XcbWindowSystem::isViewable(quint32 window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Prefers the UTF-8 title and falls back to WM_NAME, decoded by the type the property reports. The
// read limit of 4096 counts 32-bit units, so at most 16384 bytes of a title are seen.
QString XcbWindowSystem::titleOf(quint32 window) {
    const auto read = [&](quint32 property) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr));
    };
    const auto bytesOf = [](const xcb_get_property_reply_t* reply) {
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    };
    const quint32 utf8 = atom("UTF8_STRING");
    if (auto netName = read(atom("_NET_WM_NAME")); netName && netName->type == utf8)
        return QString::fromUtf8(bytesOf(netName.get()));
    auto name = read(XCB_ATOM_WM_NAME);
    // A missing property has format 0 and ends here with an empty title.
    if (!name || name->format != 8)
        return {};
    const QByteArray bytes = bytesOf(name.get());
    if (name->type == utf8)
        return QString::fromUtf8(bytes);
    if (name->type == XCB_ATOM_STRING)
        return QString::fromLatin1(bytes);
    // COMPOUND_TEXT is Latin-1 until its first escape sequence or high byte.
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80 || c == 0x1b)
            return {};
    return QString::fromLatin1(bytes);
}

// Searches depth first, upper windows before lower ones, and appends the clients it meets to
// `found`.
void XcbWindowSystem::collectTopLevels(quint32 window, QList<quint32>& found, int depth) {
    // A window with WM_STATE ends the search on its branch, whatever the state. Its children are
    // parts of that client, not further top-level windows; a state other than normal or iconic is
    // left out.
    if (const std::optional<quint32> state = wmState(window)) {
        if (*state == kWmStateNormal || *state == kWmStateIconic)
            found.append(window);
        return;
    }
    // The root's children start at depth 0, so windows down to depth 4 are tested, but nothing
    // below them.
    if (depth >= kMaxFrameDepth)
        return;
    const QList<quint32> kids = children(window);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        collectTopLevels(*it, found, depth + 1);
}

// Returns the uppermost window whose title equals `title` exactly, case included, or 0.
WindowHandle XcbWindowSystem::findTopLevelWindow(const QString& title) {
    if (!m_screen)
        return 0;
    const QList<quint32> rootChildren = children(m_screen->root);
    for (auto it = rootChildren.crbegin(); it != rootChildren.crend(); ++it) {
        // A managed client sits in a frame of the window manager; a minimised
        // one is unmapped but still the CAD's window. Without a window
        // manager the root's viewable children are the top-level windows.
        QList<quint32> clients;
        collectTopLevels(*it, clients, 0);
        // The search found no client here, so the root's child itself is a candidate, provided it
        // can be seen.
        if (clients.isEmpty() && isViewable(*it))
            clients.append(*it);
        for (quint32 client : std::as_const(clients))
            if (titleOf(client) == title)
                return client;
    }
    return 0;
}

bool XcbWindowSystem::isWindowEnabled(WindowHandle window) {
    if (!m_screen || window == 0)
        return false;
    const auto id = static_cast<quint32>(window);
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, id), nullptr));
    // A missing mark reads as enabled, and a destroyed window has no mark either. This reply tells
    // the two apart, so a window that is gone counts as disabled.
    if (!attributes)
        return false;
    const std::optional<quint32> mark =
        xcb::propertyValue32(m_connection, id, atom(kWindowDisabledProperty), XCB_ATOM_CARDINAL);
    return !mark || *mark == 0;
}

WindowHandle XcbWindowSystem::firstChild(WindowHandle window) {
    const QList<quint32> kids = children(static_cast<quint32>(window));
    // The last entry is the topmost child. For children listed as 5, 7, 9 the first child is 9.
    return kids.isEmpty() ? 0 : kids.last();
}

WindowHandle XcbWindowSystem::nextSibling(WindowHandle window) {
    const auto id = static_cast<quint32>(window);
    const QList<quint32> siblings = children(parentOf(id));
    const qsizetype index = siblings.indexOf(id);
    // The next sibling is the one just below: after 9 comes 7, then 5. Index 0 is the bottom
    // window and -1 a window not found; both end the walk with 0.
    return index > 0 ? siblings.at(index - 1) : 0;
}

std::optional<QRect> XcbWindowSystem::windowRect(WindowHandle window) {
    if (!m_screen || window == 0)
        return std::nullopt;
    const auto id = static_cast<quint32>(window);
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, id), nullptr));
    if (!geometry)
        return std::nullopt;
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame, so the window's inner corner is translated to root coordinates instead.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, id, m_screen->root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    // X keeps the border outside width and height. An inner corner at (102, 52) with border 2 and
    // size 300 x 200 gives the rectangle (100, 50), 304 x 204.
    const int border = geometry->border_width;
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

// Reads m_screen unchecked, so the caller must have tested it.
bool XcbWindowSystem::windowManagerSupports(const char* atomName) {
    const quint32 check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto windowProperty = [&](quint32 window) {
        return xcb::propertyValue32(m_connection, window, check, XCB_ATOM_WINDOW).value_or(0);
    };
    // A window manager that has gone leaves its root property behind; its
    // check window then no longer points at itself.
    const quint32 wmWindow = windowProperty(m_screen->root);
    if (wmWindow == 0 || windowProperty(wmWindow) != wmWindow)
        return false;
    // The root lists the supported features as atoms; at most 4096 of them are read.
    return xcb::propertyValues32(m_connection, m_screen->root, atom("_NET_SUPPORTED"),
                                 XCB_ATOM_ATOM, 4096)
        .contains(atom(atomName));
}

void XcbWindowSystem::setForegroundWindow(WindowHandle window) {
    if (!m_screen || window == 0)
        return;
    const auto id = static_cast<quint32>(window);
    if (windowManagerSupports("_NET_ACTIVE_WINDOW")) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atom("_NET_ACTIVE_WINDOW");
        // Source 2, a pager: the user asked for it, so focus stealing
        // prevention lets it through.
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With these two masks the event reaches the clients that watch or redirect changes to the
        // root's children, the window manager among them. It decides what happens, perhaps after
        // this method has returned.
        xcb_send_event(m_connection, 0, m_screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        // With nobody to ask, the window is raised and focused here. Both steps are needed, since
        // stacking and focus are independent in X.
        const quint32 above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }
    xcb::sync(m_connection);
}

WindowHandle XcbWindowSystem::foregroundWindow() {
    if (!m_screen)
        return 0;
    if (windowManagerSupports("_NET_ACTIVE_WINDOW")) {
        return xcb::propertyValue32(m_connection, m_screen->root, atom("_NET_ACTIVE_WINDOW"),
                                    XCB_ATOM_WINDOW)
            .value_or(0);
    }
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // None and PointerRoot are special focus values, not window ids, so they must not be looked up
    // as windows.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    quint32 window = focus->focus;
    // The focus often sits in a nested child. Climbing stops below the root, which yields the
    // top-level window; a failed query ends the climb at the last window reached.
    for (quint32 parent = parentOf(window); parent != 0 && parent != m_screen->root;
         parent = parentOf(window))
        window = parent;
    return window;
}

quint32 XcbWindowSystem::pixelOf(const QColor& colour) {
    // With channel masks the pixel value can be computed without asking the server. Other visuals
    // need a colour map entry.
    const xcb_visualtype_t* visual = visualOf(m_screen, m_screen->root_visual);
    if (visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                   visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR))
        return toMask(colour.red(), visual->red_mask) | toMask(colour.green(), visual->green_mask) |
               toMask(colour.blue(), visual->blue_mask);
    // Colour map channels have 16 bits; the factor 257 maps 255 to exactly 65535. If no entry can
    // be had, the line is drawn in black.
    Reply<xcb_alloc_color_reply_t> allocated(
        xcb_alloc_color_reply(m_connection,
                              xcb_alloc_color(m_connection, m_screen->default_colormap,
                                              static_cast<uint16_t>(colour.red() * 257),
                                              static_cast<uint16_t>(colour.green() * 257),
                                              static_cast<uint16_t>(colour.blue() * 257)),
                              nullptr));
    return allocated ? allocated->pixel : m_screen->black_pixel;
}

// Paints straight onto the screen. The server does not remember the lines, so they last until the
// windows beneath repaint.
void XcbWindowSystem::drawScreenLines(const QList<QPoint>& polyline, const QColor& colour,
                                      int penWidth) {
    if (!m_screen || polyline.size() < 2)
        return;
    const xcb_gcontext_t gc = xcb_generate_id(m_connection);
    // Values in the order of their mask bits.
    const quint32 mask = XCB_GC_FUNCTION | XCB_GC_FOREGROUND | XCB_GC_LINE_WIDTH |
                         XCB_GC_CAP_STYLE | XCB_GC_JOIN_STYLE | XCB_GC_SUBWINDOW_MODE;
    // IncludeInferiors lets drawing on the root show across the windows that cover it; by default
    // they would clip the lines away.
    const quint32 values[] = {
        XCB_GX_COPY,         pixelOf(colour),      static_cast<quint32>(penWidth),
        XCB_CAP_STYLE_ROUND, XCB_JOIN_STYLE_ROUND, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
    xcb_create_gc(m_connection, gc, m_screen->root, mask, values);
    std::vector<xcb_point_t> points;
    points.reserve(polyline.size());
    // The protocol carries 16-bit coordinates, so points must lie within -32768..32767 to keep
    // their place.
    for (const QPoint& p : polyline)
        points.push_back({static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y())});
    xcb_poly_line(m_connection, XCB_COORD_MODE_ORIGIN, m_screen->root, gc,
                  static_cast<quint32>(points.size()), points.data());
    // Requests are handled in order, so the context can be released right after the drawing
    // request.
    xcb_free_gc(m_connection, gc);
    xcb::sync(m_connection);
}

// Needs the XTest extension and a key that carries the keysym in the current mapping. True means
// that the server accepted the event, not that a window reacted to it.
bool XcbWindowSystem::sendKey(quint32 keysym, bool press) {
    if (!m_screen)
        return false;
    // libxcb owns and caches this answer, so it must not be freed, unlike the replies held in
    // Reply.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(m_connection, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    const std::optional<xcb_keycode_t> keycode = xcb::keycodeOf(m_connection, keysym);
    if (!keycode)
        return false;
    // The checked form waits for the server's verdict. A null error means success, and a real one
    // is ours to free.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection,
        xcb_test_fake_input_checked(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, *keycode,
                                    XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

// Each press needs its releaseEscapeKey: until then the server regards the key as held down.
bool XcbWindowSystem::pressEscapeKey() {
    return sendKey(kEscapeKeysym, true);
}

bool XcbWindowSystem::releaseEscapeKey() {
    return sendKey(kEscapeKeysym, false);
}

// The image has the size of `rect`, even where that reaches beyond the screen; those parts stay
// black. A null image means that the copy failed.
QImage XcbWindowSystem::copyScreen(const QRect& rect) {
    if (!m_screen || rect.isEmpty())
        return {};
    // The server refuses an image request that reaches outside the root, so only the visible part
    // is asked for.
    const QRect onScreen = rect & QRect(QPoint(0, 0), screenSize());
    QImage image(rect.size(), QImage::Format_RGB888);
    if (image.isNull())
        return {};
    image.fill(Qt::black);
    if (onScreen.isEmpty())
        return image;

    const xcb_visualtype_t* visual = visualOf(m_screen, m_screen->root_visual);
    // Pixels are split by the visual's channel masks, which other visual classes do not offer.
    if (!visual || (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return {};
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root,
                      static_cast<int16_t>(onScreen.x()), static_cast<int16_t>(onScreen.y()),
                      static_cast<uint16_t>(onScreen.width()),
                      static_cast<uint16_t>(onScreen.height()), ~0u),
        nullptr));
    if (!reply)
        return {};

    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // Depth is not storage size: a depth of 24 is commonly stored in 32 bits. The format list
    // gives the real layout; if the depth is not listed, 0 remains and the check below rejects it.
    int bitsPerPixel = 0;
    int scanlinePad = 32;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == reply->depth) {
            bitsPerPixel = f.data->bits_per_pixel;
            scanlinePad = f.data->scanline_pad;
        }
    }
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return {};
    const int bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to whole scanline units. Five pixels of 24 bits are 120 bits, which a pad of
    // 32 rounds up to 128, so a row takes 16 bytes.
    const int stride =
        (onScreen.width() * bitsPerPixel + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
    const auto* data = xcb_get_image_data(reply.get());
    // Ensures that the row pointers below stay inside the reply.
    if (xcb_get_image_data_length(reply.get()) < stride * onScreen.height())
        return {};
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    // Where the visible part starts within the image. For a `rect` at (-10, 5) the visible part
    // starts at (0, 5), so the offset is (10, 0) and each row is written from byte 30 on.
    const QPoint offset = onScreen.topLeft() - rect.topLeft();
    for (int y = 0; y < onScreen.height(); ++y) {
        const uint8_t* row = data + static_cast<qsizetype>(y) * stride;
        // Asked for anew per row, because QImage pads its own rows too.
        uchar* out = image.scanLine(y + offset.y()) + 3 * offset.x();
        for (int x = 0; x < onScreen.width(); ++x) {
            const uint8_t* p = row + x * bytesPerPixel;
            quint32 pixel = 0;
            // Builds the pixel from its lowest byte up. With the most significant byte first, a
            // 3-byte pixel is read in the order p[2], p[1], p[0].
            for (int i = 0; i < bytesPerPixel; ++i)
                pixel |= static_cast<quint32>(p[lsbFirst ? i : bytesPerPixel - 1 - i]) << (8 * i);
            *out++ = static_cast<uchar>(fromMask(pixel, visual->red_mask));
            *out++ = static_cast<uchar>(fromMask(pixel, visual->green_mask));
            *out++ = static_cast<uchar>(fromMask(pixel, visual->blue_mask));
        }
    }
    return image;
}

// X has no disabled state for windows, so it is kept as a property on the window itself, which
// isWindowEnabled reads, also over another connection.
void XcbWindowSystem::setWindowDisabledMark(WindowHandle window, bool disabled) {
    if (!m_screen || window == 0)
        return;
    const auto id = static_cast<quint32>(window);
    if (disabled) {
        const quint32 one = 1;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, id, atom(kWindowDisabledProperty),
                            XCB_ATOM_CARDINAL, 32, 1, &one);
    } else {
        // Removing the mark and a mark of 0 both read as enabled.
        xcb_delete_property(m_connection, id, atom(kWindowDisabledProperty));
    }
    xcb::sync(m_connection);
}

// The size comes from the connection's setup data, so a later change of resolution does not show
// here. Without a screen the size is invalid.
QSize XcbWindowSystem::screenSize() const {
    return m_screen ? QSize(m_screen->width_in_pixels, m_screen->height_in_pixels) : QSize();
}
