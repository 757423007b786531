#include "platform/overlay/Layer.h"

namespace loftwing {

void Layer::setContents(LayerContentsRef contents) {
    contents_ = std::move(contents);
    changed();
}

void Layer::setContentsGravity(ContentsGravity gravity) {
    gravity_ = gravity;
    changed();
}

void Layer::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    frame_ = frame;
    changed();
}

}  // namespace loftwing
