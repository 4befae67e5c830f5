/*
 * Sends each MessageBox call to the first installed of two slots, a test handler and then a UI
 * presenter, and otherwise prints to standard error and answers with the default button. Both
 * slots are function-local statics. Their setters move out the old value and return it, so a
 * caller can put it back.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace platform {

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

MessageBoxHandler& Presenter() {
    static MessageBoxHandler presenter;
    return presenter;
}

} // namespace

std::vector<int> MessageBoxButtons(unsigned style) {
    // Only the low four bits pick the button set, and icon and default-button bits are ignored
    // here; MB_OK and any unknown value give OK alone.
    switch (style & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int DefaultAnswer(unsigned style) {
    std::vector<int> buttons = MessageBoxButtons(style);
    // MB_DEFBUTTON2 (0x100) gives index 1, so MB_YESNO|MB_DEFBUTTON2 answers IDNO; MB_DEFBUTTON3
    // with MB_YESNO gives index 2, which is past both buttons, so the answer falls back to IDYES.
    size_t index = (style >> 8) & 0xF;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxToStandardError(const std::string& text, const std::string& caption, unsigned style) {
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    return DefaultAnswer(style);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

MessageBoxHandler SetMessageBoxPresenter(MessageBoxHandler presenter) {
    MessageBoxHandler old = std::move(Presenter());
    Presenter() = std::move(presenter);
    return old;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    // An empty std::function tests false, so installing an empty handler lets the presenter answer
    // again.
    if (Handler())
        return Handler()(text, caption, style);
    if (Presenter())
        return Presenter()(text, caption, style);
    return MessageBoxToStandardError(text, caption, style);
}

} // namespace platform
