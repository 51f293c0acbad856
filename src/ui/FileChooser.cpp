#include "ui/FileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace kelvane::ui {

void prepareFileChooser(QFileDialog& dialog, const QStringList& nameFilters) {
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    // AllDirs keeps the name filters off the folders: without it a folder whose name does not
    // end in ".imh" would not be listed, and the store's folder could not be entered.
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System |
                     QDir::NoDotAndDotDot);
}

} // namespace kelvane::ui
