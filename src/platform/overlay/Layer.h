#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>

namespace loftwing {

// What a layer shows: a captured window surface or a still picture, as the
// capture backend hands them out. The core only passes them on.
class LayerContents : public PlatformObject {};
using LayerContentsRef = std::shared_ptr<const LayerContents>;

enum class ContentsGravity {
    Center,  // unscaled, centred
    Resize,  // stretched to the layer's bounds in both directions
};

// A plain layer of a view: a frame in its view's coordinates and contents.
// The backend that shows the view sets onChange to redraw.
class Layer {
public:
    const LayerContentsRef& contents() const { return contents_; }
    // Setting the same contents again also redraws (a surface that changed).
    void setContents(LayerContentsRef contents);
    ContentsGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(ContentsGravity gravity);
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& frame);

    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }
    LayerContentsRef contents_;
    ContentsGravity gravity_ = ContentsGravity::Center;
    Rect frame_;
};

}  // namespace loftwing
