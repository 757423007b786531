#pragma once

#include "backends/x11/capture/X11LayerPicture.h"
#include "backends/x11/capture/X11ViewRenderer.h"
#include "backends/x11/panel/X11PanelFactory.h"
#include "backends/x11/panel/X11PanelStacking.h"
#include "backends/x11/panel/X11PanelWindow.h"
#include "platform/base/ThreadAffinity.h"
#include "platform/overlay/View.h"

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace loftwing {

// Draws a panel's content view tree into its window with X11ViewRenderer:
// on every change of a layer or the tree (coalesced to one repaint per loop
// turn), on expose and after each resize, while the window is mapped.
//
// - A new frame of the copy is its layer's change, drawn at once and sent
//   with the turn's flush. When the last repaint found that layer to be all
//   the tree shows, stretched, the new picture is composited alone into its
//   place; otherwise the tree is drawn again. This is the path every frame
//   takes (the frame benchmark measures it): what it asks of the window and
//   the stacking is inline.
// - Where the tree has drawings of its own (visible grips), those parts are
//   drawn off screen in a back buffer first and copied in one piece, so they
//   never flicker; the rest goes straight into the window through a picture
//   clipped to leave them out.
// - Shadows and a transparent background need a compositor; the panel
//   paints its whole area.
//
// Main thread only.
class X11PanelRenderer {
public:
    X11PanelRenderer(X11PanelFactory& factory, const X11PanelWindow& window, const X11PanelStacking& stacking);
    ~X11PanelRenderer();
    X11PanelRenderer(const X11PanelRenderer&) = delete;
    X11PanelRenderer& operator=(const X11PanelRenderer&) = delete;

    // This part as the panel holding it shares it: the repaints it posts
    // and the hooks it sets on the tree run only while the panel lives, and
    // hold it meanwhile. Set once, when the panel is made.
    void bindLifetime(std::weak_ptr<X11PanelRenderer> self);

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Shows the tree, its frame at the panel's origin and size.
    void setContentView(std::shared_ptr<View> view);
    // The panel's frame changed: the content view takes its size.
    void fitContentView();
    // Draws the panel now; flushNow false leaves the flush to the end of
    // the loop's turn (a new frame: all copies' frames in one write).
    void repaint(bool flushNow = true);
    // Draws the panel in a later turn of the loop, once however often asked.
    void scheduleRepaint();
    // Frees the window's pictures and the back buffer (once); the
    // destructor does it otherwise.
    void freePictures();

    // Runs after each repaint that drew something; for measurements.
    std::function<void()> afterRepaint;

private:
    // Draws the tree with drawings of its own (the visible grips) at the
    // places given; false when the server refused a picture or buffer for it.
    bool paintAroundDrawings(X11ViewRenderer& renderer, const std::vector<xcb_rectangle_t>& drawn,
                             const xcb_rectangle_t& r);
    // Makes the layers of the tree repaint the panel when they change: all
    // of them, or (rehook false) those not hooked yet.
    void hookLayers(View& view, bool rehook);
    // A layer of the tree changed: a new frame of the copy is composited
    // alone when the last repaint found it to be all the tree shows.
    void layerChanged(const Layer& layer);

    X11PanelFactory& factory_;
    const X11PanelWindow& window_;
    const X11PanelStacking& stacking_;
    std::weak_ptr<X11PanelRenderer> self_;
    xcb_render_picture_t windowPicture_ = XCB_NONE;
    // The window's picture clipped to leave the drawings out, and what it
    // was clipped for; the buffer their parts are drawn in first.
    xcb_render_picture_t aroundPicture_ = XCB_NONE;
    std::vector<xcb_rectangle_t> aroundRects_;
    std::pair<int, int> aroundSize_{0, 0};
    std::shared_ptr<X11LayerPicture> backBuffer_;
    std::shared_ptr<View> contentView_;
    bool repaintPending_ = false;
    // Found by the last repaint, forgotten at any change of the tree.
    std::optional<X11ViewRenderer::SoleLayer> soleLayer_;
    ThreadAffinity thread_;  // main thread only
};

}  // namespace loftwing
