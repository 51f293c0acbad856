#include "ui/HelpViewer.h"

#include "ui/DialogUnits.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

namespace kelvane::ui {

namespace {
// 640 x 480 pixels at the font the steps were laid out with; larger with a larger font.
constexpr int viewerWidthUnits = 427;
constexpr int viewerHeightUnits = 295;
} // namespace

void openHelpViewer(const QString& documentPath, const QString& title) {
    auto* viewer = new QTextBrowser;
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setObjectName(QStringLiteral("helpViewer"));
    viewer->setWindowTitle(title);
    viewer->setOpenExternalLinks(true);
    if (QFileInfo(documentPath).isFile()) {
        viewer->setSource(QUrl::fromLocalFile(documentPath));
    } else {
        viewer->setPlainText(
            QStringLiteral("The help document %1 was not found.").arg(documentPath));
    }
    viewer->resize(DialogUnits(viewer->font()).size(viewerWidthUnits, viewerHeightUnits));
    viewer->show();
}

} // namespace kelvane::ui
