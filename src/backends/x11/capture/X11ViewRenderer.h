#pragma once

#include "backends/x11/capture/X11CaptureExtensions.h"
#include "backends/x11/capture/X11LayerPicture.h"
#include "backends/x11/connection/XConnection.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/View.h"

#include <xcb/render.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QImage;

namespace loftwing {

// Shows a view tree on the X server with RENDER, in the order the views
// ask for: each view's sublayers, then its own drawing, then its subviews,
// hidden views and their subviews skipped.
//
// - A layer's contents (an X11LayerPicture: a captured window, a still) are
//   composited into the layer's frame with a scaling transform and a
//   bilinear filter when its gravity is Resize, unscaled and centred when it
//   is Center. Contents of any other kind are not shown.
// - A view's own drawing is made with X11Painter into an ARGB image of the
//   view's size, uploaded once and kept as a picture until the view needs
//   display again or changes size; it is composited over what lies below.
// - Where no layer shows anything, the background is a dark grey.
//
// Main thread only.
class X11ViewRenderer {
public:
    X11ViewRenderer(XConnection& x, const X11CaptureExtensions& ext);

    // Draws the tree, width × height pixels with its origin at the top-left
    // corner, into the destination picture. With an area (X coordinates in
    // the tree), only that part, into a destination of the area's size at
    // its origin; without drawings, the views' own drawings are left out.
    void render(View& root, xcb_render_picture_t destination, int width, int height,
                const xcb_rectangle_t* area = nullptr, bool drawings = true);
    // Where the visible views of the tree draw something of their own (X
    // coordinates, y down, of a tree height pixels high). The panel draws
    // those parts off screen first, so the drawings never flicker, and the
    // rest straight into the window.
    std::vector<xcb_rectangle_t> drawingRects(View& root, int height);
    // The layer that is all a render of the tree composites, with where it
    // goes: when the visible views hold one layer with a picture, stretched,
    // and draw nothing of their own (`drawings`: what drawingRects found for
    // the tree as it is). A new picture of that layer is then shown by
    // compositing it alone.
    struct SoleLayer {
        const Layer* layer = nullptr;
        Rect frame;  // the layer's frame it was found with
        xcb_rectangle_t place{};
    };
    std::optional<SoleLayer> soleStretchedLayer(View& root, int height, const std::vector<xcb_rectangle_t>& drawings);

    static constexpr std::uint32_t backgroundColour = 0x1e1e1e;

private:
    struct Drawing {
        std::weak_ptr<const View> view;
        int width = 0, height = 0;
        std::shared_ptr<X11LayerPicture> picture;  // none: the view draws nothing
    };
    // The view's drawing, made again when it needs display or was resized.
    const Drawing& drawingOf(View& view);
    std::shared_ptr<X11LayerPicture> upload(const QImage& image);
    void renderView(View& view, double originX, double originY, xcb_render_picture_t destination, int height);
    // Where a layer of a view whose bottom-left corner is at origin goes (X
    // coordinates of a tree height pixels high, before the render's offset).
    static xcb_rectangle_t placeOf(const Layer& layer, double originX, double originY, int height);
    // Counts the layers with a picture in the visible tree, keeping the last.
    void findPictureLayers(View& view, double originX, double originY, int height, int& count, SoleLayer& last);
    void collectDrawingRects(View& view, double originX, double originY, int height, std::vector<xcb_rectangle_t>& out);
    bool showsContents(const View& view) const;
    void fillBackground(xcb_render_picture_t destination, int width, int height);

    XConnection& x_;
    const X11CaptureExtensions& ext_;
    std::map<const View*, Drawing> drawings_;
    // Of the render under way: where the destination lies in the tree, and
    // whether the drawings are drawn.
    int offsetX_ = 0, offsetY_ = 0;
    bool withDrawings_ = true;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
