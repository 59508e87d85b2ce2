#pragma once
// Names a new control: tests find every control by its objectName, and the names are the
// ones its window's handlers are named after (Btn_SendFax, Btn_SendFaxClick).

namespace orufax {

template <typename W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

}  // namespace orufax
