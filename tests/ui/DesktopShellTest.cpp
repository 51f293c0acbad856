// What the wizard asks of the desktop, on the real Qt widgets: the file chooser lists every
// folder whatever its name filters say, so the user can click into the store's folder; a
// results folder goes to the desktop's opener by its full path, and nothing else does.
#include "support/TempDir.h"
#include "ui/FileChooser.h"
#include "ui/ShellLauncher.h"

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

    // An opener of our own in PATH leaves what it was given; a file or a missing folder is not
    // handed on, so the caller can name it instead.
    void resultsFolderGoesToTheOpenerByItsFullPath() {
        test::TempDir scratch;
        const std::filesystem::path opened = scratch / "opened.txt";
        const std::filesystem::path opener = scratch / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(scratch / "Recovered mails");
        std::ofstream(scratch / "a file") << "x";
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(scratch.path().string()) + ':' + path);
        const QString before = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(scratch.path().string()));
        DesktopShell shell;
        const bool refusedFile = !shell.openFolder(QStringLiteral("a file"));
        const bool refusedMissing = !shell.openFolder(QStringLiteral("nowhere"));
        const bool handedOn = shell.openFolder(QStringLiteral("Recovered mails"));
        QDir::setCurrent(before);
        qputenv("PATH", path);
        QVERIFY(refusedFile && refusedMissing);
        QVERIFY(handedOn);
        QVERIFY(QTest::qWaitFor([&] { return std::filesystem::exists(opened); }, 5000));
        QTRY_COMPARE(QString::fromStdString(test::readWholeFile(opened)),
                     QString::fromStdString((scratch / "Recovered mails").string()));
    }
};

QTEST_MAIN(DesktopShellTest)
#include "DesktopShellTest.moc"
