/*
 * Reads a store's tables row by row into one StoreCatalog. readStoreCatalog first checks that both
 * needed tables store their columns, then has a CatalogReader read the version, the containers and
 * the headers in that order, as a header is kept only when its container is already in the
 * catalog. Folder paths are worked out after the last container row, since a parent may come after
 * its child. Rows that cannot be used become notes and the reading goes on; a needed table that
 * ends early sets the failure, but what was read before stays.
 */
#include "repair/StoreCatalog.h"

#include "repair/Attachments.h"

#include <algorithm>
#include <set>

namespace kelvane {

namespace {

// The order here is the order of the values in each row: addContainer reads the parent as row[1]
// and the file name as row[3], and addHeader reads its columns by position in the same way. A
// change must be made in both places.
const std::vector<std::string> containerColumns = {"ContainerID", "ParentContainerID", "Label",
                                                   "FileName"};
const std::vector<std::string> headerColumns = {"HeaderID", "ContainerID",  "Subject", "Location",
                                                "MsgPos",   "LightMsgSize", "Deleted"};
const std::vector<std::string> commonColumns = {"CommonField", "CommonValue"};

std::optional<std::int64_t> integerOf(const DatabaseValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    // A number stored as text, digits only: "12" but not "../../x", "1e3" or " 1".
    if (const auto* text = std::get_if<std::string>(&value);
        text != nullptr && !text->empty() && text->size() <= 18 &&
        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Eighteen nines are below the largest 64-bit integer, so stoll cannot overflow on a text
        // that passed the test. A minus sign is refused in a text, though a number stored as an
        // integer may be negative.
        return std::stoll(*text);
    }
    return std::nullopt;
}

std::string textOf(const DatabaseValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return {};
}

// Makes a value from the database fit for one line of a note: at most 40 bytes, control characters
// as '?', and in quotes, so that even an empty value shows.
std::string printable(const DatabaseValue& value) {
    std::string text = textOf(value).substr(0, 40);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return "'" + text + "'";
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// Why the table's rows cannot be read as `wanted`: it is no ordinary table, or lacks one of
// the columns, or only computes it; empty when it stores them all.
std::string tableProblem(StoreDatabase& database, const std::string& table,
                         const std::vector<std::string>& wanted) {
    if (const std::optional<std::string> problem = database.tableProblem(table)) {
        return *problem;
    }
    const std::vector<TableColumn> columns =
        database.columnsOf(table).value_or(std::vector<TableColumn>());
    std::vector<std::string> missing;
    std::vector<std::string> computed;
    for (const std::string& name : wanted) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const TableColumn& c) { return c.name == name; });
        if (column == columns.end()) {
            missing.push_back(name);
        } else if (column->isComputed) {
            computed.push_back(name);
        }
    }
    if (!missing.empty()) {
        return "missing " + joined(missing);
    }
    if (!computed.empty()) {
        return table + " computes " + joined(computed) + " on each read rather than storing it";
    }
    return {};
}

// A label as a folder name: a plain name, else its unsafe characters replaced; never empty.
std::string folderNameOf(const std::string& label, std::int64_t id) {
    // For container 12, "Work/Home" becomes "Work_Home", while a label that isPlainFileName still
    // refuses after the replacing becomes "Folder 12".
    std::string name = label.substr(0, 120);
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':') {
            c = '_';
        }
    }
    if (!isPlainFileName(name)) {
        name = "Folder " + std::to_string(id);
    }
    return name;
}

// What the walk up the parents needs of a row. With `isRoot` false and no `parent`, the container
// had a parent that was no number, and its chain ends at its own name.
struct ContainerRow {
    bool isRoot = false;                // its parent is empty
    std::optional<std::int64_t> parent; // nothing for a parent that is no number
    std::string label;
};

// readContainers must run before readHeaders, which looks containers up in the catalog, and
// finishNotes comes last, once the count of notes left out is final. Both references must outlive
// the reader.
class CatalogReader {
public:
    CatalogReader(StoreDatabase& database, StoreCatalog& catalog)
        : database(database), catalog(catalog) {}

    void note(std::string text) {
        if (catalog.notes.size() < maxCatalogNotes) {
            catalog.notes.push_back(std::move(text));
        } else {
            ++notesLeftOut;
        }
    }

    void finishNotes() {
        if (notesLeftOut > 0) {
            catalog.notes.push_back(std::to_string(notesLeftOut) + " more notes are left out");
        }
    }

    // A missing table, or one without these columns, leaves the version empty without a note. When
    // several rows are called "Version", the last one read counts.
    void readVersion() {
        if (!tableProblem(database, "CommonData", commonColumns).empty()) {
            return;
        }
        const TableRead read =
            database.readRows("CommonData", commonColumns, 1000, [&](TableRow& row) {
                if (textOf(row[0]) == "Version") {
                    catalog.version = textOf(row[1]);
                }
            });
        // The version only names the schema: a damaged table costs it alone.
        noteRead("CommonData", read, false);
    }

    void readContainers() {
        std::map<std::int64_t, ContainerRow> byId;
        const TableRead read = database.readRows("Containers", containerColumns, maxStoreContainers,
                                                 [&](TableRow& row) { addContainer(row, byId); });
        noteRead("Containers", read);
        if (read.isCut) {
            note("only the first " + std::to_string(maxStoreContainers) + " containers are read");
        }
        placeContainers(byId);
    }

    void readHeaders() {
        const TableRead read = database.readRows("Headers", headerColumns, maxStoreHeaders,
                                                 [&](TableRow& row) { addHeader(row); });
        noteRead("Headers", read);
        if (read.isCut) {
            note("only the first " + std::to_string(maxStoreHeaders) + " headers are read");
        }
    }

private:
    // What the read left out or cut, and why it ended early: the catalog's failure when the
    // table is one of the store's own.
    void noteRead(const std::string& table, const TableRead& read, bool isNeeded = true) {
        const StoreDatabaseLimits& limits = database.limitsOf();
        if (read.valuesLeftOut > 0) {
            note(table + ": " + std::to_string(read.valuesLeftOut) + " value(s) longer than " +
                 std::to_string(limits.maxValueBytes) + " bytes are left out");
        }
        if (read.textsCut > 0) {
            note(table + ": " + std::to_string(read.textsCut) + " text(s) longer than " +
                 std::to_string(limits.maxTextBytes) + " bytes are cut to that length");
        }
        if (read.textsOverBudget > 0) {
            note(table + ": " + std::to_string(read.textsOverBudget) +
                 " text(s) past the database's " + std::to_string(limits.maxKeptTextBytes) +
                 " bytes of text in all are left empty");
        }
        // The first failure of a needed table is kept, and a later one does not replace it. A
        // stop, once seen, stays set over later reads.
        if (!read.failure.empty()) {
            const std::string failure = "the " + table + " table ends early: " + read.failure;
            if (!isNeeded) {
                note(failure);
            } else if (catalog.failure.empty()) {
                catalog.failure = failure;
            }
        }
        catalog.stopped = catalog.stopped || read.isStopped;
    }

    void addContainer(const TableRow& row, std::map<std::int64_t, ContainerRow>& byId) {
        const std::optional<std::int64_t> id = integerOf(row[0]);
        // The first row with an id wins, so a repeated id cannot replace a container already kept.
        if (!id || byId.contains(*id)) {
            note("a container with the id " + printable(row[0]) +
                 " is passed over: no number, or given twice");
            return;
        }
        // The root's parent is empty (NULL or an empty text).
        const bool hasParent =
            !std::holds_alternative<std::monostate>(row[1]) && !textOf(row[1]).empty();
        // A parent of 0 is a parent like others, not a root's empty one, as its text is "0".
        const std::optional<std::int64_t> parent = integerOf(row[1]);
        if (hasParent && !parent) {
            note("container " + std::to_string(*id) + ": the parent " + printable(row[1]) +
                 " is no number; placed at the top");
        }
        byId[*id] = {!hasParent, parent, textOf(row[2])};
        StoreContainer& container = catalog.containers[*id];
        container.id = *id;
        container.label = textOf(row[2]);
        const std::string fileName = textOf(row[3]);
        // A container without a usable file name is kept, since its mails may have files of their
        // own.
        if (isPlainFileName(fileName)) {
            container.fileName = fileName;
        } else if (!fileName.empty()) {
            note("container " + std::to_string(*id) + ": the file name " + printable(row[3]) +
                 " is no plain name; its file is not read");
        }
    }

    // Each container's path of folder names from below the root, found through its parents; a
    // loop or a chain too deep puts the container at the top.
    void placeContainers(const std::map<std::int64_t, ContainerRow>& rows) {
        // With root 1, "Work" 2 below it and "Bills" 3 below that, the walk from 3 collects Bills
        // and Work, stops at 1 and is reversed to Work/Bills. The root's own path stays empty, so
        // its mails go into the output folder itself.
        for (auto& [id, container] : catalog.containers) {
            std::vector<std::string> path;
            std::set<std::int64_t> visited;
            std::optional<std::int64_t> at = id;
            bool isPlaced = true;
            while (at) {
                const auto row = rows.find(*at);
                if (row == rows.end()) {
                    note("container " + std::to_string(id) + ": parent " + std::to_string(*at) +
                         " is not in the database; its folders are placed at the top");
                    break;
                }
                // insert fails on an id seen before, which is a loop: 4 below 5 below 4 ends at
                // the third step. The 65th id of a chain ends it too; the container itself and the
                // root count towards that.
                if (!visited.insert(*at).second || visited.size() > maxFolderDepth) {
                    note("container " + std::to_string(id) +
                         ": its parents loop or go deeper than " + std::to_string(maxFolderDepth) +
                         "; placed at the top");
                    isPlaced = false;
                    break;
                }
                if (row->second.isRoot) {
                    break; // the root names no folder
                }
                path.push_back(folderNameOf(row->second.label, *at));
                at = row->second.parent; // a parent that is no number ends the chain here
            }
            if (!isPlaced) {
                path = {folderNameOf(container.label, id)};
            }
            std::reverse(path.begin(), path.end());
            container.folderPath = std::move(path);
        }
        // Two folders of the same name under one parent: the later one gets its id added.
        std::set<std::vector<std::string>> taken;
        // The map runs by id, so the lower id keeps the plain name: of 5 and 9, both Work/Bills, 9
        // becomes Work/Bills (9). Empty paths are left alone, having no name to add to.
        for (auto& [id, container] : catalog.containers) {
            if (!container.folderPath.empty() && !taken.insert(container.folderPath).second) {
                container.folderPath.back() += " (" + std::to_string(id) + ")";
                taken.insert(container.folderPath);
            }
        }
    }

    void addHeader(TableRow& row) {
        const std::optional<std::int64_t> id = integerOf(row[0]);
        const std::optional<std::int64_t> container = integerOf(row[1]);
        const std::optional<std::int64_t> location = integerOf(row[3]);
        const std::optional<std::int64_t> offset = integerOf(row[4]);
        const std::optional<std::int64_t> size = integerOf(row[5]);
        const std::string which = "header " + printable(row[0]);
        if (!id || *id < 0 || !container || !catalog.containers.contains(*container)) {
            note(which + ": no id, or no container of the id " + printable(row[1]) +
                 "; passed over");
            return;
        }
        // The location becomes a folder name: only a number is taken.
        if (!location || *location < 0) {
            note(which + ": the location " + printable(row[3]) + " is no number; passed over");
            return;
        }
        // Offset and size matter only for location 0, the folder's message file; a mail in a file
        // of its own is kept without them, and missing ones become 0 below. For location 0, a size
        // of 0 is refused.
        if (*location == 0 && (!offset || !size || *offset < 0 || *size <= 0)) {
            note(which + ": no usable position " + printable(row[4]) + " and size " +
                 printable(row[5]) + "; passed over");
            return;
        }
        StoreHeader header;
        header.id = *id;
        header.containerId = *container;
        // The text is moved out of the row rather than copied, as there may be millions of
        // headers; row[2] must not be read after this.
        if (auto* subject = std::get_if<std::string>(&row[2])) {
            header.subject = std::move(*subject);
        } else {
            header.subject = textOf(row[2]);
        }
        header.location = static_cast<std::uint64_t>(*location);
        header.messageOffset = static_cast<std::uint64_t>(offset.value_or(0));
        header.messageSize = static_cast<std::uint64_t>(size.value_or(0));
        header.isDeleted = integerOf(row[6]).value_or(0) != 0;
        catalog.headers.push_back(std::move(header));
    }

    StoreDatabase& database;
    StoreCatalog& catalog;
    std::size_t notesLeftOut = 0;
};

} // namespace

StoreCatalog readStoreCatalog(StoreDatabase& database, RunControl* control) {
    StoreCatalog catalog;
    if (control != nullptr) {
        // checkpoint returns true to go on and stopWhen wants true to stop, hence the negation.
        // The lambda holds the bare pointer and is not taken back here, so `control` must stay
        // alive while the database is read.
        database.stopWhen([control] { return !control->checkpoint(); });
    }
    // A view or a computed column would have SQLite make the values; only stored ones count.
    for (const auto& [table, columns] :
         {std::pair{"Containers", &containerColumns}, std::pair{"Headers", &headerColumns}}) {
        // Both tables are checked before a row is read, so a wrong schema gives a failure and an
        // otherwise empty catalog.
        const std::string problem = tableProblem(database, table, *columns);
        if (!problem.empty()) {
            catalog.failure = "not a store database of a known schema: " + problem;
            return catalog;
        }
    }
    CatalogReader reader(database, catalog);
    reader.readVersion();
    reader.readContainers();
    // A damaged Containers table does not keep the headers from being read: those whose container
    // was read are still of use. Only a stop skips them.
    if (!catalog.stopped) {
        reader.readHeaders();
    }
    reader.finishNotes();
    return catalog;
}

} // namespace kelvane
