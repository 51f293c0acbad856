/*
 * Turns a choice in the disk tree and two sector fields into the search range of the shared job.
 * Choosing a tree item fills the property list and both fields from the disk reader, but the job's
 * range changes only when the step opens and when Next reads the fields. Next checks them, hides
 * the step, lets the wizard flow run what follows, and then either closes the step or shows it
 * again. The shared state's focusPosition and wizardDepth tell where the wizard stands, and
 * nextRunning holds off a second command meanwhile.
 */
#include "ui/PartitionStep.h"

#include "controls/HoverButton.h"
#include "controls/IconButton.h"
#include "controls/RoundedGroupBox.h"
#include "ui/CaptionFit.h"
#include "ui/DiskTree.h"
#include "ui/MenuCommands.h"
#include "ui/PropertyList.h"
#include "ui/SectorField.h"
#include "ui/Shortcuts.h"
#include "ui/StepCommandFrame.h"
#include "ui/StepKeyboard.h"
#include "ui/WizardFlow.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>
#include <utility>

namespace kelvane::ui {

namespace {

constexpr const char* stepPicture = "Step4.bmp";
constexpr const char* completeDiskText = "Complete Disk";
// Holds a partition's place in the list from readPartitions, the number partitionDetails is later
// asked for. The root and the disk item carry no such data, and onTreeItem ignores an item named
// like a partition that lacks it.
constexpr int partitionIndexRole = Qt::UserRole;
constexpr int captionGapUnits = 3;

QString padded(const char* text, int blanks) {
    return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' '));
}

// The messages of a field edit that cannot stay, for the start and the end field.
struct FieldMessages {
    QString negative;
    QString notANumber;
};
// Both sets are built on the first call and live until the program ends, so the returned reference
// stays valid.
const FieldMessages& messagesFor(bool startField) {
    static const FieldMessages start{padded("Start sector should be greater than zero", 20),
                                     padded("Invalid start sector", 41)};
    static const FieldMessages end{padded("End sector should be greater than zero", 34),
                                   padded("Invalid end sector", 55)};
    return startField ? start : end;
}

} // namespace

// The order matters: buildKeyboard takes pointers to the widgets that buildControls makes, and
// openStep fills those widgets and sets the focus. Members initialise in the order the class
// declares them, so commands and stepFrame exist before frameCommands is given references to them.
PartitionStep::PartitionStep(WizardContext& stepContext, QWidget* parent)
    : QDialog(parent), context(stepContext), commands(stepContext),
      stepFrame(*this, StepMenu::Kind::LaterStep, StepFrame::Buttons::BackAndNext),
      frameCommands(
          new StepCommandFrame(*this, stepFrame, stepContext, commands, StepTable::partitionStep)) {
    buildControls();
    buildKeyboard();
    openStep();
    context.translateWindow(*this);
}

// A widget's children are deleted by the QWidget base destructor, after this class's own part is
// gone. A focusLeft sent then would run the lambdas of buildControls on a half-destroyed step.
PartitionStep::~PartitionStep() {
    // The tree and the list lose the focus as the window goes: no step is left to tell.
    tree->disconnect(this);
    list->disconnect(this);
}

void PartitionStep::buildControls() {
    QWidget* body = stepFrame.body();
    const DialogUnits& units = stepFrame.units();
    treeGroup = new controls::RoundedGroupBox(QString(), body);
    treeGroup->setGeometry(units.rect(5, 74, 168, 130));
    detailsGroup = new controls::RoundedGroupBox(QString(), body);
    detailsGroup->setGeometry(units.rect(177, 73, 291, 189));
    parametersGroup = new controls::RoundedGroupBox(QString(), body);
    parametersGroup->setGeometry(units.rect(5, 206, 168, 56));

    tree = new DiskTree(body);
    tree->setObjectName(QStringLiteral("partitionTree"));
    tree->setGeometry(units.rect(9, 85, 160, 113));
    list = new PropertyList(QString(), body);
    list->setObjectName(QStringLiteral("partitionList"));
    list->setGeometry(units.rect(181, 85, 281, 171));
    // The list takes the focus by a click but not by Tab, which is why it has no entry among the
    // keyboard positions.
    list->setFocusPolicy(Qt::ClickFocus);

    startLabel = new QLabel(body);
    startLabel->setGeometry(units.rect(12, 221, 60, 10));
    startEdit = new QLineEdit(body);
    startEdit->setObjectName(QStringLiteral("startSectorField"));
    startEdit->setGeometry(units.rect(75, 219, 90, 12));
    endLabel = new QLabel(body);
    endLabel->setGeometry(units.rect(12, 240, 60, 10));
    endEdit = new QLineEdit(body);
    endEdit->setObjectName(QStringLiteral("endSectorField"));
    endEdit->setGeometry(units.rect(75, 238, 90, 12));
    // The buddy makes the label's shortcut letter move the focus to the field; setInterfaceTexts
    // also reaches each field through it.
    startLabel->setBuddy(startEdit);
    endLabel->setBuddy(endEdit);
    // The filter notes the field as the current position however it got the focus: by Tab, by a
    // click or by setFocus.
    startEdit->installEventFilter(this);
    endEdit->installEventFilter(this);

    // textChanged also fires for setText, unlike textEdited, so values filled in from a tree
    // choice or put back after a bad edit run through the same check as typing.
    connect(startEdit, &QLineEdit::textChanged, this, [this] { onFieldEdited(Field::Start); });
    connect(endEdit, &QLineEdit::textChanged, this, [this] { onFieldEdited(Field::End); });
    connect(stepFrame.nextButton, &QPushButton::clicked, this, &PartitionStep::runNext);
    connect(stepFrame.backButton, &QPushButton::clicked, this, &PartitionStep::runBack);
    connect(tree, &DiskTree::itemChosen, this, &PartitionStep::onTreeItem);
    // Once the tree loses the focus, the start field counts as the current position. While the
    // step is hidden or Next is running, the position belongs to others and is left alone.
    connect(tree, &DiskTree::focusLeft, this, [this] {
        if (isInFront()) {
            context.state.focusPosition = StartPosition;
        }
    });
    connect(list, &PropertyList::focusLeft, this, [this](Qt::FocusReason reason) {
        if (!isInFront() || !focusIsHandedOn(reason)) {
            return;
        }
        context.state.focusPosition = StartPosition;
        // Once the focus change under way is done.
        QMetaObject::invokeMethod(
            this, [this] { startEdit->setFocus(); }, Qt::QueuedConnection);
    });
}

void PartitionStep::buildKeyboard() {
    keyboard = new StepKeyboard(*this, context.state, context.job.promptOpen);
    keyboard->setPositions({
        {TreePosition, tree, {}, false},
        {StartPosition, startEdit, {}, false},
        {EndPosition, endEdit, {}, false},
        {BackPosition, stepFrame.backButton, [this] { runBack(); }, false},
        {NextPosition, stepFrame.nextButton, [this] { runNext(); }, false},
        {ReportPosition, stepFrame.reportButton, [this] { commands.viewReport(); }, true},
        {HelpPosition, stepFrame.helpButton, [this] { commands.showHelp(); }, false},
        {ExitPosition, stepFrame.exitButton, [this] { frameCommands->runExit(); }, false},
    });
    // Both callbacks read nextRunning when they are called, so nothing has to be switched when
    // Next starts or ends.
    keyboard->isListening = [this] { return !nextRunning; };
    frameCommands->isBusy = [this] { return nextRunning; };
    frameCommands->keyboard = keyboard;
}

// Texts come first, then the tree, then the properties of the complete disk, because the range
// below is read back from the fields those properties fill.
void PartitionStep::openStep() {
    setInterfaceTexts();
    setWindowTitle(QString::fromStdString(context.job.windowTitle));
    stepFrame.showSidePicture(context.pictureFolder(stepPicture), QString::fromUtf8(stepPicture));
    buildTree();
    // The step opens on the complete disk: what the list and the fields show is what Next
    // takes, and the label says so.
    context.job.partitionLabel = completeDiskText;
    showPartitionProperties(context.job.diskNumber, completeDiskIndex);
    const SectorFieldValue start = readSectorField(startEdit->text().toStdString());
    const SectorFieldValue end = readSectorField(endEdit->text().toStdString());
    // A field that does not hold a number counts as 0 here without a message.
    context.job.range.firstSector = start.kind == SectorFieldValue::Kind::Number ? start.number : 0;
    context.job.range.limitSector = end.kind == SectorFieldValue::Kind::Number ? end.number : 0;
    // Taken once, while the fields still describe the whole disk. Choosing a partition later
    // changes the fields but not this bound, so Next measures each range against the disk and not
    // against the partition.
    diskSectors = context.job.range.limitSector; // the complete disk's end field
    frameCommands->enableReportButton();
    context.state.focusPosition = TreePosition;
    tree->setFocus();
}

void PartitionStep::setInterfaceTexts() {
    treeGroup->setTitle(context.text(Text::selectPartition));
    detailsGroup->setTitle(context.text(Text::partitionDetails));
    parametersGroup->setTitle(context.text(Text::partitionParameters));
    list->setHeaderText(context.text(Text::partitionDetailsHeader));
    stepFrame.backButton->setText(context.text(Text::back));
    stepFrame.nextButton->setText(context.text(Text::next));
    // The labels lead to their fields by a letter that nothing else on the step uses.
    startLabel->clear();
    endLabel->clear();
    // Collected when the buttons have their captions and both labels are empty, so the set holds
    // the letters of the other controls and none left over from the labels themselves.
    QSet<QChar> taken = shortcutLettersOf(*this);
    for (auto [label, text] : {std::pair{startLabel, context.text(Text::startSector)},
                               std::pair{endLabel, context.text(Text::endSector)}}) {
        label->setText(withFreeShortcut(text, taken));
        // The start label's letter joins the set before the end label is handled, so the two
        // cannot be given the same one.
        if (const std::optional<QChar> letter = shortcutLetter(label->text())) {
            taken.insert(*letter);
        }
        // The accessible name is the text as it was before withFreeShortcut worked on it.
        label->buddy()->setAccessibleName(text);
    }
    // The captions are as long as their language makes them: the fields start after them.
    placeFieldsAfterCaptions({{startLabel, startEdit}, {endLabel, endEdit}},
                             stepFrame.units().across(captionGapUnits));
    tree->setAccessibleName(treeGroup->title());
    list->setAccessibleName(detailsGroup->title());
    stepFrame.fitButtons();
}

// Builds three levels: the root, the one chosen disk, and its partitions. onTreeItem depends on
// this shape, since it reads the disk number from the text of a partition's parent.
void PartitionStep::buildTree() {
    QTreeWidgetItem* root = tree->resetWithRoot();
    const int diskNumber = context.job.diskNumber;
    QTreeWidgetItem* disk = tree->addChild(root, QString::fromStdString(diskLabelFor(diskNumber)));
    const std::vector<std::string> labels = context.disks.readPartitions(diskNumber);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        QTreeWidgetItem* item = tree->addChild(disk, QString::fromStdString(labels[i]));
        item->setData(0, partitionIndexRole, static_cast<int>(i));
    }
    disk->setExpanded(true);
    root->setExpanded(true);
}

// Shows one partition, or the whole disk for completeDiskIndex. Each setText that changes a field
// runs onFieldEdited, while job.range stays as it is until Next reads the fields.
void PartitionStep::showPartitionProperties(int diskNumber, int partitionIndex) {
    const PartitionDetails details =
        context.disks.partitionDetails(diskNumber, partitionIndex, modeName(context.job.mode));
    list->showRows(context.translatedRows(details.rows));
    startEdit->setText(QString::fromStdString(details.startField));
    endEdit->setText(QString::fromStdString(details.endField));
}

bool PartitionStep::isInFront() const {
    return isVisible() && !nextRunning;
}

void PartitionStep::setStepButtonsEnabled(bool enabled) {
    stepFrame.nextButton->setEnabled(enabled);
    stepFrame.backButton->setEnabled(enabled);
}

// A number is left in the field and not stored; that is for Next to do. Anything else is reported
// and replaced by the stored value: if Next last stored 2048 as the first sector, a start text
// that is not a number becomes 2048 again.
void PartitionStep::onFieldEdited(Field field) {
    const bool isStart = field == Field::Start;
    QLineEdit* edit = isStart ? startEdit : endEdit;
    const SectorFieldValue value = readSectorField(edit->text().toStdString());
    if (value.kind == SectorFieldValue::Kind::Number) {
        return;
    }
    const FieldMessages& messages = messagesFor(isStart);
    // Next and Back stay disabled until the old value is back, so neither can act on the bad text
    // while the message is up.
    setStepButtonsEnabled(false);
    context.prompts.information(context.caption(), value.kind == SectorFieldValue::Kind::Negative
                                                       ? messages.negative
                                                       : messages.notANumber);
    // The last value the opening or Next accepted goes back into the field; the end field
    // always shows the limit, the first sector after the range.
    const std::uint64_t stored =
        isStart ? context.job.range.firstSector : context.job.range.limitSector;
    // This changes the text and so enters onFieldEdited a second time; a number ends that nested
    // call at its first test.
    edit->setText(QString::number(static_cast<qint64>(stored)));
    setStepButtonsEnabled(true);
}

// A partition is shown whether it was clicked or reached otherwise, but the disk and the root
// react to a click alone. Moving through them by other means keeps the last choice.
void PartitionStep::onTreeItem(QTreeWidgetItem* item, bool byClick) {
    if (byClick) {
        context.state.focusPosition = TreePosition;
    }
    // Depth 1 means that this step is the one in use. runNext raises it to 2 while later steps are
    // open, and it becomes 0 when the step is left, so a selection change at those times alters
    // nothing.
    if (context.state.wizardDepth != 1) {
        return;
    }
    const QString text = item->text(0);
    if (text.startsWith(QLatin1String("Partition"))) {
        const QVariant index = item->data(0, partitionIndexRole);
        if (item->parent() == nullptr || !index.isValid()) {
            return;
        }
        context.job.partitionLabel = text.toStdString();
        // The disk number is read back out of the parent's label, so diskLabelFor and
        // diskNumberOfText must agree on its form.
        showPartitionProperties(diskNumberOfText(item->parent()->text(0)), index.toInt());
        return;
    }
    if (!byClick) {
        return;
    }
    context.job.partitionLabel = completeDiskText;
    // The disk item names its own number; the root has no parent and stands for the job's disk.
    const int diskNumber =
        item->parent() != nullptr ? diskNumberOfText(text) : context.job.diskNumber;
    showPartitionProperties(diskNumber, completeDiskIndex);
}

// Reads the start field, then the end field, then checks them together, and stops at the first
// problem with its message. Only a range that passes gets as far as hiding the step.
void PartitionStep::runNext() {
    if (nextRunning) {
        return;
    }
    // The flag falls back to false on whichever return is taken, so a refused field leaves Next
    // usable. It stays set through the later steps, since openAfterPartitionStep is called within
    // this scope.
    const QScopedValueRollback<bool> running(nextRunning, true);
    RecoveryJob& job = context.job;
    const QString caption = context.caption();
    const QString sectorCaption = QString::fromUtf8(sectorMessageCaption);
    const SectorFieldValue start = readSectorField(startEdit->text().toStdString());
    if (start.kind == SectorFieldValue::Kind::Negative) {
        context.prompts.information(caption,
                                    QStringLiteral("Start sector should be greater than zero"));
        return;
    }
    if (start.kind == SectorFieldValue::Kind::NotANumber) {
        context.prompts.error(this, sectorCaption, QStringLiteral("Start sector is not valid"));
        return;
    }
    // Stored before the end field is looked at: from here on, a bad edit of the start field brings
    // back this value, even if the end field is refused below.
    job.range.firstSector = static_cast<std::uint64_t>(start.number);
    const SectorFieldValue end = readSectorField(endEdit->text().toStdString());
    if (end.kind == SectorFieldValue::Kind::Negative) {
        context.prompts.information(caption,
                                    QStringLiteral("End sector should be greater than zero"));
        return;
    }
    if (end.kind == SectorFieldValue::Kind::NotANumber) {
        context.prompts.error(this, sectorCaption, QStringLiteral("End sector is not valid"));
        return;
    }
    // The limit is the first sector past the range: 100 and 200 cover sectors 100 to 199, which is
    // 100 sectors.
    job.range.limitSector = static_cast<std::uint64_t>(end.number);
    // An empty result means the range is good; otherwise it holds the text to show.
    if (const std::optional<std::string> problem = checkSectorRange(job.range, diskSectors)) {
        context.prompts.error(this, sectorCaption, QString::fromStdString(*problem));
        return;
    }
    // Set before the step hides and the flow opens the next one, so that onTreeItem already
    // ignores the tree.
    context.state.wizardDepth = 2;
    hide();
    context.flow->openAfterPartitionStep(this);
    // When the chain has ended, this step closes as well. Otherwise the user came back, and the
    // step reappears with its fields as they were.
    if (context.state.chainEnded) {
        context.state.wizardDepth = 0;
        accept();
        return;
    }
    show();
    frameCommands->enableReportButton();
    context.state.wizardDepth = 1;
    // nextRunning is still true here, so a focusLeft from the tree or the list cannot overwrite
    // the position set on the next line.
    stepFrame.nextButton->setFocus();
    context.state.focusPosition = NextPosition;
}

// Leaves through accept(), because reject() is overridden to do nothing. chainEnded is not
// touched, and contactsMode is switched off for whatever step comes next.
void PartitionStep::runBack() {
    if (nextRunning) {
        return;
    }
    context.job.contactsMode = false;
    context.state.wizardDepth = 0;
    accept();
}

// QDialog also calls reject() when a visible dialog is asked to close, so such a request is
// ignored too.
void PartitionStep::reject() {
    // Esc belongs to the focused control; it never closes this step.
}

// Only watches: each event goes on to the base class, and the fields handle it as usual.
bool PartitionStep::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == startEdit) {
            context.state.focusPosition = StartPosition;
        } else if (watched == endEdit) {
            context.state.focusPosition = EndPosition;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kelvane::ui
