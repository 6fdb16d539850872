#include "link/namechoice.h"

namespace rankora {

void NameChoice::clear() {
    items_.clear();
    selected_ = -1;
    text_.clear();
}

void NameChoice::select(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        selected_ = -1;
        return;
    }
    selected_ = index;
    text_ = items_[static_cast<std::size_t>(index)];
}

int NameChoice::find(std::string_view name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (sameName(items_[i], name)) return static_cast<int>(i);
    return -1;
}

void NameChoice::remove(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + index);
    if (selected_ == index)
        selected_ = -1;
    else if (selected_ > index)
        --selected_;
}

}  // namespace rankora
