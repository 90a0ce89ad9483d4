// The dialog's list box and up-down control, rendered through the view.
#include "config/case_blind.h"
#include "velno/driver_select_dialog.h"

namespace velno {

int DriverListBox::AddString(const std::string& text) {
    if (view_ == nullptr) {
        return -1;
    }
    // After the last item that does not sort after `text`, so items equal
    // without regard to case keep the order in which they were added.
    int position = 0;
    while (position < GetCount() && CompareWithoutCase(texts_[position], text) <= 0) {
        ++position;
    }
    if (view_->ListInsertString(position, text) != position) {
        return -1;
    }
    texts_.insert(texts_.begin() + position, text);
    data_.insert(data_.begin() + position, 0);
    return position;
}

bool DriverListBox::SetItemData(int position, int data) {
    if (position < 0 || position >= GetCount()) {
        return false;
    }
    data_[position] = data;
    return true;
}

int DriverListBox::GetItemData(int position) const {
    return position >= 0 && position < GetCount() ? data_[position] : -1;
}

int DriverListBox::GetCurSel() const {
    if (view_ == nullptr) {
        return -1;
    }
    const int position = view_->ListGetCurSel();
    return position >= 0 && position < GetCount() ? position : -1;
}

void DriverListBox::SetCurSel(int position) {
    if (view_ != nullptr) {
        view_->ListSetCurSel(position >= 0 && position < GetCount() ? position : -1);
    }
}

int DriverListBox::FindStringExact(const std::string& text) const {
    for (int position = 0; position < GetCount(); ++position) {
        if (EqualWithoutCase(texts_[position], text)) {
            return position;
        }
    }
    return -1;
}

void PortSpin::SetRange(int minimum, int maximum) {
    if (view_ != nullptr) {
        view_->SetSpinRange(minimum, maximum);
    }
}

void PortSpin::SetPos(int position) {
    if (view_ != nullptr) {
        view_->SetSpinPos(position);
    }
}

}  // namespace velno
