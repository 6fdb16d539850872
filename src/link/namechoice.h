#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/names.h"  // sameName, the comparison find() uses

// The contents of a combo box as the spreadsheet link fills it: items, the
// selected item and the edit text. The dialogs copy it into their QComboBox.
namespace rankora {

class NameChoice {
  public:
    const std::vector<std::string>& items() const { return items_; }
    int selected() const { return selected_; }
    const std::string& text() const { return text_; }

    void append(std::string item) { items_.push_back(std::move(item)); }
    // Empties the items and the text.
    void clear();
    void setText(std::string text) { text_ = std::move(text); }
    // Selects an item (its text becomes the box's text); -1 selects nothing.
    void select(int index);
    // Index of the first item equal to name, letter case ignored; -1 if none.
    int find(std::string_view name) const;
    // Removes an item; a selection after it moves along with its item.
    void remove(int index);

  private:
    std::vector<std::string> items_;
    int selected_ = -1;
    std::string text_;
};

}  // namespace rankora
