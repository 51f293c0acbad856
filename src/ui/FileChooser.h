// The file chooser the steps open: hidden files shown, name filters such as "*.imh" applied
// to files only, so that every folder is listed and can be entered on the way to the file.
#pragma once

#include <QStringList>

class QFileDialog;

namespace kelvane::ui {

void prepareFileChooser(QFileDialog& dialog, const QStringList& nameFilters);

} // namespace kelvane::ui
