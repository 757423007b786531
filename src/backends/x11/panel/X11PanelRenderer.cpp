#include "backends/x11/panel/X11PanelRenderer.h"

#include <algorithm>

namespace loftwing {

X11PanelRenderer::X11PanelRenderer(X11PanelFactory& factory, const X11PanelWindow& window,
                                   const X11PanelStacking& stacking)
    : factory_(factory), window_(window), stacking_(stacking) {
    if (window_.id() == XCB_WINDOW_NONE || !factory_.extensions()) return;
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    windowPicture_ = xcb_generate_id(c);
    if (!x.check(xcb_render_create_picture_checked(c, windowPicture_, window_.id(), window_.surface().format, 0,
                                                   nullptr),
                 {"panel: the window's picture"}))
        windowPicture_ = XCB_NONE;
}

X11PanelRenderer::~X11PanelRenderer() { freePictures(); }

void X11PanelRenderer::bindLifetime(std::weak_ptr<X11PanelRenderer> self) {
    thread_.assertOnOwnThread();
    self_ = std::move(self);
}

void X11PanelRenderer::freePictures() {
    thread_.assertOnOwnThread();
    xcb_connection_t* c = factory_.connection().connection();
    backBuffer_.reset();
    if (aroundPicture_ != XCB_NONE) xcb_render_free_picture(c, aroundPicture_);
    if (windowPicture_ != XCB_NONE) xcb_render_free_picture(c, windowPicture_);
    aroundPicture_ = XCB_NONE;
    windowPicture_ = XCB_NONE;
}

void X11PanelRenderer::setContentView(std::shared_ptr<View> view) {
    thread_.assertOnOwnThread();
    contentView_ = std::move(view);
    soleLayer_.reset();
    fitContentView();
    contentView_->onDisplayChange = [weak = self_] {
        if (auto self = weak.lock()) {
            self->soleLayer_.reset();
            self->scheduleRepaint();
        }
    };
    hookLayers(*contentView_, true);
    scheduleRepaint();
}

void X11PanelRenderer::fitContentView() {
    thread_.assertOnOwnThread();
    const Rect& frame = window_.frame();
    if (contentView_) contentView_->setFrame(Rect(0, 0, frame.width(), frame.height()));
}

void X11PanelRenderer::hookLayers(View& view, bool rehook) {
    std::weak_ptr<X11PanelRenderer> weak = self_;
    for (const auto& layer : view.sublayers())
        // A new frame is drawn at once: it is one change, and it is the
        // change whose delay shows. It goes to the server with the turn's
        // flush, with the frame's damage and the other copies' frames.
        // (Hooked when the view comes; a repaint hooks the layers added since.)
        if (rehook || !layer->onChange)
            layer->onChange = [weak, changed = layer.get()] {
                if (auto self = weak.lock()) self->layerChanged(*changed);
            };
    for (const auto& sub : view.subviews()) hookLayers(*sub, rehook);
}

void X11PanelRenderer::scheduleRepaint() {
    thread_.assertOnOwnThread();
    if (repaintPending_) return;
    repaintPending_ = true;
    factory_.mainLoop().post([weak = self_] {
        auto self = weak.lock();
        if (self && self->repaintPending_) self->repaint();  // unless drawn meanwhile
    });
}

void X11PanelRenderer::layerChanged(const Layer& layer) {
    // The layer keeps its place and stretches a picture over it: nothing
    // else of the tree needs drawing again, and nothing lies over it.
    const auto* picture = dynamic_cast<const X11LayerPicture*>(layer.contents().get());
    if (!soleLayer_ || soleLayer_->layer != &layer || !picture || !(layer.frame() == soleLayer_->frame) ||
        layer.contentsGravity() != ContentsGravity::Resize || !stacking_.isMapped() || windowPicture_ == XCB_NONE) {
        repaint(false);
        return;
    }
    const xcb_rectangle_t& place = soleLayer_->place;
    picture->drawStretched(windowPicture_, XCB_RENDER_PICT_OP_SRC, place.x, place.y, place.width, place.height);
    factory_.connection().flushSoon();
    if (afterRepaint) afterRepaint();
}

void X11PanelRenderer::repaint(bool flushNow) {
    thread_.assertOnOwnThread();
    repaintPending_ = false;
    soleLayer_.reset();
    X11ViewRenderer* renderer = factory_.renderer();
    if (!stacking_.isMapped() || !contentView_ || !renderer || windowPicture_ == XCB_NONE) return;
    hookLayers(*contentView_, false);
    XConnection& x = factory_.connection();
    const xcb_rectangle_t r = window_.rootRect();
    const std::vector<xcb_rectangle_t> drawn = renderer->drawingRects(*contentView_, r.height);
    if (drawn.empty() || !paintAroundDrawings(*renderer, drawn, r)) {
        renderer->render(*contentView_, windowPicture_, r.width, r.height);
        soleLayer_ = renderer->soleStretchedLayer(*contentView_, r.height, drawn);
    }
    flushNow ? x.flush() : x.flushSoon();
    if (afterRepaint) afterRepaint();
}

namespace {

// The parts of whole that none of the holes covers, as rectangles.
std::vector<xcb_rectangle_t> outside(const xcb_rectangle_t& whole, const std::vector<xcb_rectangle_t>& holes) {
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<Box> parts{{whole.x, whole.y, whole.x + whole.width, whole.y + whole.height}};
    for (const xcb_rectangle_t& h : holes) {
        const Box hole{h.x, h.y, h.x + h.width, h.y + h.height};
        std::vector<Box> next;
        for (const Box& p : parts) {
            const int x0 = std::max(p.x0, hole.x0), y0 = std::max(p.y0, hole.y0);
            const int x1 = std::min(p.x1, hole.x1), y1 = std::min(p.y1, hole.y1);
            if (x0 >= x1 || y0 >= y1) {
                next.push_back(p);
                continue;
            }
            if (p.y0 < y0) next.push_back({p.x0, p.y0, p.x1, y0});  // above
            if (y1 < p.y1) next.push_back({p.x0, y1, p.x1, p.y1});  // below
            if (p.x0 < x0) next.push_back({p.x0, y0, x0, y1});      // left
            if (x1 < p.x1) next.push_back({x1, y0, p.x1, y1});      // right
        }
        parts = std::move(next);
    }
    std::vector<xcb_rectangle_t> out;
    out.reserve(parts.size());
    for (const Box& p : parts)
        out.push_back({static_cast<std::int16_t>(p.x0), static_cast<std::int16_t>(p.y0),
                       static_cast<std::uint16_t>(p.x1 - p.x0), static_cast<std::uint16_t>(p.y1 - p.y0)});
    return out;
}

bool sameRects(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
           });
}

}  // namespace

bool X11PanelRenderer::paintAroundDrawings(X11ViewRenderer& renderer, const std::vector<xcb_rectangle_t>& drawn,
                                           const xcb_rectangle_t& r) {
    XConnection& x = factory_.connection();
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = window_.id();
    const X11PanelFactory::Surface& surface = window_.surface();
    const xcb_rectangle_t whole{0, 0, r.width, r.height};
    // Around the drawings, the tree goes straight into the window, through a
    // picture of it whose clip leaves the drawings out (set when they move).
    if (aroundPicture_ == XCB_NONE) {
        aroundPicture_ = xcb_generate_id(c);
        if (!x.check(xcb_render_create_picture_checked(c, aroundPicture_, window, surface.format, 0, nullptr),
                     {"panel: the window's picture around its drawings"})) {
            aroundPicture_ = XCB_NONE;
            return false;
        }
        aroundRects_.clear();
    }
    if (!sameRects(drawn, aroundRects_) || aroundSize_.first != r.width || aroundSize_.second != r.height) {
        const std::vector<xcb_rectangle_t> clip = outside(whole, drawn);
        xcb_render_set_picture_clip_rectangles(c, aroundPicture_, 0, 0, static_cast<std::uint32_t>(clip.size()),
                                               clip.data());
        aroundRects_ = drawn;
        aroundSize_ = {r.width, r.height};
    }
    // Each drawing's part is drawn off screen in a buffer of at least its
    // size and copied in one piece: the drawings never flicker, and a frame
    // under them costs their size, not the copy's.
    int needW = 0, needH = 0;
    for (const xcb_rectangle_t& d : drawn)
        needW = std::max<int>(needW, d.width), needH = std::max<int>(needH, d.height);
    if (!backBuffer_ || backBuffer_->width() < needW || backBuffer_->height() < needH) {
        backBuffer_.reset();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (x.check(xcb_create_pixmap_checked(c, surface.depth, pixmap, window, static_cast<std::uint16_t>(needW),
                                              static_cast<std::uint16_t>(needH)),
                    {"panel: the back buffer"}))
            backBuffer_ = X11LayerPicture::adopt(x, pixmap, surface.format, needW, needH);
        factory_.drainSoon();
        if (!backBuffer_) return false;
    }
    renderer.render(*contentView_, aroundPicture_, r.width, r.height, nullptr, false);
    for (const xcb_rectangle_t& d : drawn) {
        renderer.render(*contentView_, backBuffer_->picture(), r.width, r.height, &d, true);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, backBuffer_->picture(), XCB_NONE, windowPicture_, 0, 0, 0, 0,
                             d.x, d.y, d.width, d.height);
    }
    return true;
}

}  // namespace loftwing
