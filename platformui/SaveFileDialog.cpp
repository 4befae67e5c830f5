#include "platformui/SaveFileDialog.h"

#include <QFileDialog>

namespace platformui {

void MakeSaveDialog(QFileDialog& dialog) {
    // First: Qt's widgets are made now and take over the folder, name and filter set so far.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
}

} // namespace platformui
