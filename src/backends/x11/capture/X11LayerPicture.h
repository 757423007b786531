#pragma once

#include "backends/x11/connection/XConnection.h"
#include "platform/base/Geometry.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/Layer.h"

#include <xcb/render.h>

#include <memory>

namespace loftwing {

// A picture on the X server that a layer shows: a RENDER picture of a
// pixmap, both freed when the last holder lets go. The pixels never leave
// the server; what the process holds is this handle. A captured window's
// named pixmap is one (it follows the window's drawing), a still copy of it
// another, an image drawn in the process and uploaded once a third.
//
// Made and drawn on the main thread; it may be released on any thread. It
// must go before the connection it was made on. Its transform and filter
// are set when it is drawn at another size than the last time, so drawing
// it again at the same size is one composite.
class X11LayerPicture : public LayerContents {
public:
    // A picture of the pixmap in that format, taking ownership of the pixmap.
    // What it shows is the width × height part of the pixmap from (originX,
    // originY) (a captured window less its shadow margin); the whole pixmap
    // unless told. Nothing (and the pixmap freed) when the server refuses the
    // picture.
    static std::shared_ptr<X11LayerPicture> adopt(XConnection& x, xcb_pixmap_t pixmap, xcb_render_pictformat_t format,
                                                  int width, int height, int originX = 0, int originY = 0);
    // A picture of a part of what the whole shows: the rectangle (X
    // coordinates from the top-left corner of the whole's part shown, its
    // edges rounded to the nearest pixel), less whatever of it lies outside
    // that (a cropped copy's region of its window). It is a picture of its
    // own on the same pixmap, which it keeps alive by holding the whole,
    // with a transform and filter of its own. Nothing when nothing of it
    // lies inside, or when the server refuses the picture.
    static std::shared_ptr<X11LayerPicture> partOf(const std::shared_ptr<const X11LayerPicture>& whole,
                                                   const Rect& part);
    ~X11LayerPicture() override;
    X11LayerPicture(const X11LayerPicture&) = delete;
    X11LayerPicture& operator=(const X11LayerPicture&) = delete;

    xcb_render_picture_t picture() const { return picture_; }
    xcb_pixmap_t pixmap() const { return pixmap_; }
    xcb_render_pictformat_t format() const { return format_; }
    // The part shown: its size, and where it lies in the pixmap.
    int width() const { return width_; }
    int height() const { return height_; }
    int originX() const { return originX_; }
    int originY() const { return originY_; }

    // Draws the part shown into the rectangle (X coordinates, y down) of the
    // destination, stretched to it in both directions: bilinear when it is
    // scaled, pixel for pixel when not. The pixmap's edge pixels repeat
    // outwards, so the filter darkens no border of a whole pixmap (inside
    // the pixmap, an enlarging filter reaches half a pixel past the part).
    void drawStretched(xcb_render_picture_t destination, std::uint8_t op, int x, int y, int width, int height) const;
    // Draws it unscaled, its top-left corner at (x, y).
    void drawAt(xcb_render_picture_t destination, std::uint8_t op, int x, int y) const;

    // A still copy of the part shown as it is now, in a pixmap of its own.
    std::shared_ptr<X11LayerPicture> snapshot(xcb_drawable_t onScreenOf, std::uint8_t depth) const;

private:
    X11LayerPicture(XConnection& x, xcb_pixmap_t pixmap, xcb_render_picture_t picture, xcb_render_pictformat_t format,
                    int width, int height, int originX, int originY);

    XConnection& x_;
    // Of a part: the picture whose pixmap this one shows (and does not free).
    std::shared_ptr<const X11LayerPicture> whole_;
    const xcb_pixmap_t pixmap_;
    const xcb_render_picture_t picture_;
    const xcb_render_pictformat_t format_;
    const int width_;
    const int height_;
    const int originX_;
    const int originY_;
    // The size the picture's transform and filter were last set for.
    mutable int transformWidth_ = 0;
    mutable int transformHeight_ = 0;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
