// What the wizard asks of the desktop, on the real Qt widgets: the file chooser lists every
// folder whatever its name filters say, so the user can click into the store's folder.
#include "support/TempDir.h"
#include "ui/FileChooser.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QtTest>
#include <fstream>

using namespace kelvane;
using namespace kelvane::ui;

namespace {

// The names the chooser lists in `folder`, once its model has read the folder.
QStringList listedNames(QFileDialog& dialog, const std::filesystem::path& folder) {
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (view == nullptr) {
        return {};
    }
    dialog.setDirectory(QString::fromStdString(folder.string()));
    QStringList names;
    // A listing that never fills shows as a wrong list below.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row) {
                names << view->model()->index(row, 0, root).data().toString();
            }
            return names.size() >= 2;
        },
        3000));
    names.sort();
    return names;
}

} // namespace

class DesktopShellTest : public QObject {
    Q_OBJECT
private slots:
    void fileChooserListsFoldersWhateverTheFilter_data() {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("mailbox") << QStringList{"*.imh", "*.imm"}
                                 << QStringList{"Inbox.imh", "Store", "ende.imh"};
        QTest::newRow("address book")
            << QStringList{"*.imb"} << QStringList{"Contacts.imb", "Store", "ende.imh"};
    }
    void fileChooserListsFoldersWhateverTheFilter() {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, listed);
        test::TempDir folder;
        std::filesystem::create_directory(folder.path() / "Store");
        // A folder whose name looks like a mailbox is a folder all the same.
        std::filesystem::create_directory(folder.path() / "ende.imh");
        for (const char* name : {"Inbox.imh", "Contacts.imb", "notes.txt"}) {
            std::ofstream(folder.path() / name) << "x";
        }
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        prepareFileChooser(dialog, filters);
        QCOMPARE(listedNames(dialog, folder.path()), listed);
    }
};

QTEST_MAIN(DesktopShellTest)
#include "DesktopShellTest.moc"
