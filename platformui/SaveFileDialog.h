#pragma once

class QFileDialog;

namespace platformui {

// Makes `dialog` choose a file to write, and ask before it replaces one: every dialog that saves
// a file goes through here, right after it is made. It is always Qt's own dialog: that one adds
// the default suffix to a typed name before it looks for the file, so it asks about the name that
// is then written, and a No takes the operator back into the dialog. A desktop's own dialog (GTK's
// through the platform theme) looks at the name as typed and leaves the suffix to Qt once it has
// closed, so "myplate" typed over "myplate.plt" replaced that file unasked.
void MakeSaveDialog(QFileDialog& dialog);

} // namespace platformui
