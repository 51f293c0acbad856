#include "repair/StoreCatalog.h"

#include "repair/Attachments.h"

#include <algorithm>
#include <set>

namespace kelvane {

namespace {

const std::vector<std::string> containerColumns = {"ContainerID", "ParentContainerID", "Label",
                                                   "FileName"};
const std::vector<std::string> headerColumns = {"HeaderID", "ContainerID",  "Subject", "Location",
                                                "MsgPos",   "LightMsgSize", "Deleted"};

std::optional<std::int64_t> integerOf(const DatabaseValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    // A number stored as text, digits only: "12" but not "../../x", "1e3" or " 1".
    if (const auto* text = std::get_if<std::string>(&value);
        text != nullptr && !text->empty() && text->size() <= 18 &&
        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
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

std::string printable(const DatabaseValue& value) {
    std::string text = textOf(value).substr(0, 40);
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return "'" + text + "'";
}

// Which of `wanted` the table lacks.
std::vector<std::string> missingColumns(StoreDatabase& database, const std::string& table,
                                        const std::vector<std::string>& wanted) {
    const std::optional<std::vector<std::string>> columns = database.columnsOf(table);
    std::vector<std::string> missing;
    for (const std::string& column : wanted) {
        if (!columns || std::find(columns->begin(), columns->end(), column) == columns->end()) {
            missing.push_back(column);
        }
    }
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

// A label as a folder name: a plain name, else its unsafe characters replaced; never empty.
std::string folderNameOf(const std::string& label, std::int64_t id) {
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

void readVersion(StoreDatabase& database, StoreCatalog& catalog) {
    if (!missingColumns(database, "CommonData", {"CommonField", "CommonValue"}).empty()) {
        return;
    }
    const TableRows rows = database.readRows("CommonData", {"CommonField", "CommonValue"}, 1000);
    for (const std::vector<DatabaseValue>& row : rows.rows) {
        if (textOf(row[0]) == "Version") {
            catalog.version = textOf(row[1]);
        }
    }
}

struct ContainerRow {
    bool isRoot = false;                // its parent is empty
    std::optional<std::int64_t> parent; // nothing for a parent that is no number
    std::string label;
};

// Each container's path of folder names from below the root, found through its parents; a
// loop or a chain too deep puts the container at the top.
void placeContainers(const std::map<std::int64_t, ContainerRow>& rows, StoreCatalog& catalog) {
    for (auto& [id, container] : catalog.containers) {
        std::vector<std::string> path;
        std::set<std::int64_t> visited;
        std::optional<std::int64_t> at = id;
        bool isPlaced = true;
        while (at) {
            const auto row = rows.find(*at);
            if (row == rows.end()) {
                catalog.notes.push_back("container " + std::to_string(id) + ": parent " +
                                        std::to_string(*at) +
                                        " is not in the database; its folders are placed at "
                                        "the top");
                break;
            }
            if (!visited.insert(*at).second || visited.size() > maxFolderDepth) {
                catalog.notes.push_back("container " + std::to_string(id) +
                                        ": its parents loop or go deeper than " +
                                        std::to_string(maxFolderDepth) + "; placed at the top");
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
    for (auto& [id, container] : catalog.containers) {
        if (!container.folderPath.empty() && !taken.insert(container.folderPath).second) {
            container.folderPath.back() += " (" + std::to_string(id) + ")";
            taken.insert(container.folderPath);
        }
    }
}

void readContainers(StoreDatabase& database, StoreCatalog& catalog) {
    const TableRows rows = database.readRows("Containers", containerColumns, maxStoreContainers);
    if (!rows.failure.empty()) {
        catalog.failure = "the Containers table ends early: " + rows.failure;
    }
    if (rows.isCut) {
        catalog.notes.push_back("only the first " + std::to_string(maxStoreContainers) +
                                " containers are read");
    }
    std::map<std::int64_t, ContainerRow> byId;
    for (const std::vector<DatabaseValue>& row : rows.rows) {
        const std::optional<std::int64_t> id = integerOf(row[0]);
        if (!id || byId.contains(*id)) {
            catalog.notes.push_back("a container with the id " + printable(row[0]) +
                                    " is passed over: no number, or given twice");
            continue;
        }
        // The root's parent is empty (NULL or an empty text).
        const bool hasParent =
            !std::holds_alternative<std::monostate>(row[1]) && !textOf(row[1]).empty();
        const std::optional<std::int64_t> parent = integerOf(row[1]);
        if (hasParent && !parent) {
            catalog.notes.push_back("container " + std::to_string(*id) + ": the parent " +
                                    printable(row[1]) + " is no number; placed at the top");
        }
        byId[*id] = {!hasParent, parent, textOf(row[2])};
        StoreContainer& container = catalog.containers[*id];
        container.id = *id;
        container.label = textOf(row[2]);
        const std::string fileName = textOf(row[3]);
        if (isPlainFileName(fileName)) {
            container.fileName = fileName;
        } else if (!fileName.empty()) {
            catalog.notes.push_back("container " + std::to_string(*id) + ": the file name " +
                                    printable(row[3]) + " is no plain name; its file is not read");
        }
    }
    placeContainers(byId, catalog);
}

void readHeaders(StoreDatabase& database, StoreCatalog& catalog) {
    const TableRows rows = database.readRows("Headers", headerColumns, maxStoreHeaders);
    if (!rows.failure.empty() && catalog.failure.empty()) {
        catalog.failure = "the Headers table ends early: " + rows.failure;
    }
    if (rows.isCut) {
        catalog.notes.push_back("only the first " + std::to_string(maxStoreHeaders) +
                                " headers are read");
    }
    for (const std::vector<DatabaseValue>& row : rows.rows) {
        const std::optional<std::int64_t> id = integerOf(row[0]);
        const std::optional<std::int64_t> container = integerOf(row[1]);
        const std::optional<std::int64_t> location = integerOf(row[3]);
        const std::optional<std::int64_t> offset = integerOf(row[4]);
        const std::optional<std::int64_t> size = integerOf(row[5]);
        const std::string which = "header " + printable(row[0]);
        if (!id || *id < 0 || !container || !catalog.containers.contains(*container)) {
            catalog.notes.push_back(which + ": no id, or no container of the id " +
                                    printable(row[1]) + "; passed over");
            continue;
        }
        // The location becomes a folder name: only a number is taken.
        if (!location || *location < 0) {
            catalog.notes.push_back(which + ": the location " + printable(row[3]) +
                                    " is no number; passed over");
            continue;
        }
        if (*location == 0 && (!offset || !size || *offset < 0 || *size <= 0)) {
            catalog.notes.push_back(which + ": no usable position " + printable(row[4]) +
                                    " and size " + printable(row[5]) + "; passed over");
            continue;
        }
        StoreHeader header;
        header.id = *id;
        header.containerId = *container;
        header.subject = textOf(row[2]);
        header.location = static_cast<std::uint64_t>(*location);
        header.messageOffset = static_cast<std::uint64_t>(offset.value_or(0));
        header.messageSize = static_cast<std::uint64_t>(size.value_or(0));
        header.isDeleted = integerOf(row[6]).value_or(0) != 0;
        catalog.headers.push_back(std::move(header));
    }
}

} // namespace

StoreCatalog readStoreCatalog(StoreDatabase& database) {
    StoreCatalog catalog;
    const std::vector<std::string> containersMissing =
        missingColumns(database, "Containers", containerColumns);
    const std::vector<std::string> headersMissing =
        missingColumns(database, "Headers", headerColumns);
    if (!containersMissing.empty() || !headersMissing.empty()) {
        catalog.failure = "not a store database of a known schema: missing " +
                          joined(containersMissing.empty() ? headersMissing : containersMissing);
        return catalog;
    }
    readVersion(database, catalog);
    readContainers(database, catalog);
    readHeaders(database, catalog);
    return catalog;
}

} // namespace kelvane
