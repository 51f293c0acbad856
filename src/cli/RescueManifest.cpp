/*
 * Turns a finished RescueResult into two manifests, one JSON and one plain text, that give mails
 * and listings in the same order. The outermost function opens the output folder and, for each
 * format in turn, creates a file, hands that format's writer a sink that writes into it, and
 * commits once the writer reports success. The writers only read the result and push text into the
 * sink, so they work with another sink as well. Small helpers turn one digest, count, find or mail
 * into text, and both formats take their verdict words and problem texts from the same functions.
 */
#include "cli/RescueManifest.h"

#include "cli/JsonWriter.h"
#include "cli/TextTable.h"
#include "undelete/UndeleteTexts.h"

#include <sstream>
#include <string_view>
#include <vector>

namespace kelvane::cli {

namespace {

// Compares the two paths as text and never touches the disk: with out "/r" and file
// "/r/Inbox/1.eml" it gives "Inbox/1.eml". Both must therefore be absolute, or both relative to
// the same folder; where no relative form exists the result is empty.
std::string insideOut(const std::filesystem::path& file, const std::filesystem::path& out) {
    return file.lexically_relative(out).string();
}

// Two lowercase digits a byte, high half first: 0x3c gives 3 from the shift and 12 from the mask,
// so "3c". Leading zeros stay, which keeps the text at twice the digest's length.
std::string hex(const MailDigest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Why a carved mail was kept that no check of its own gave.
constexpr std::string_view placedByNextMailNote =
    "placed by its length: it ends where the next mail of its index's chain begins";

// The verdict words of both manifests, for mails, finds and listings alike; a script that compares
// them depends on this spelling.
std::string verdict(bool whole) {
    return whole ? "whole" : "damaged";
}

// Used for the total and for each source, so that both have the same keys.
std::string countsJson(const SourceCounts& counts) {
    return JsonObject()
        .field("whole", static_cast<std::uint64_t>(counts.whole))
        .field("damaged", static_cast<std::uint64_t>(counts.damaged))
        .field("folded", static_cast<std::uint64_t>(counts.folded))
        .str();
}

// The keys depend on the source: a sector find has diskOffset and indexSector, any other has
// volume, path and offset. A reader has to look at "source" before it asks for a position.
std::string findJson(const MailFind& find) {
    JsonObject object;
    object.field("source", mailSourceName(find.source));
    if (find.source == MailSource::Sectors) {
        object.field("diskOffset", find.offset).field("indexSector", find.indexSector);
        if (find.isPlacedByNextMail) {
            object.field("note", placedByNextMailNote);
        }
    } else {
        pathField(object, "volume", find.volume);
        pathField(object, "path", find.storePath);
        object.field("offset", find.offset);
        // A find without a message name is a mail that is located by its file and offset alone, so
        // the three keys about the container are left out instead of written empty.
        if (!find.message.empty()) {
            pathField(object, "container", find.container);
            pathField(object, "message", find.message);
            object.field("markedDeleted", find.markedDeleted);
        }
    }
    object.field("verdict", verdict(find.whole)).field("reason", fileProblemText(find.problem));
    if (find.cutCopy) {
        object.field("cutCopy", true); // other bytes than the mail's: a cut or garbled copy
    }
    return object.str();
}

// "file system: ntfs-at-sector-2048/Store/Inbox.imm at byte 1234",
// "file system: fat32-at-sector-0/Store/Containers.db, folder Inbox, header 7 in Inbox.imm at
// byte 0",
// "sectors: disk byte 99, index at sector 7" (", placed by its length: ..." when so placed)
std::string findText(const MailFind& find) {
    // The conditional below is read from the top: sectors first, then a store file without a
    // message name, then one with a folder and message. The note is turned into a std::string
    // because a string_view cannot be joined to a literal with +.
    std::string text(mailSourceName(find.source));
    text +=
        find.source == MailSource::Sectors
            ? ": disk byte " + std::to_string(find.offset) + ", index at sector " +
                  std::to_string(find.indexSector) +
                  (find.isPlacedByNextMail ? ", " + std::string(placedByNextMailNote) : "")
        : find.message.empty()
            ? ": " + find.volume + "/" + find.storePath + " at byte " + std::to_string(find.offset)
            : ": " + find.volume + "/" + find.storePath + ", folder " + find.container + ", " +
                  find.message + " at byte " + std::to_string(find.offset) +
                  (find.markedDeleted ? ", marked deleted" : "");
    const std::string reason = fileProblemText(find.problem);
    // A whole find gets no suffix, a damaged one " (damaged)" or, when the problem has a text, "
    // (damaged: <reason>)".
    return text + (find.whole ? "" : " (damaged" + (reason.empty() ? "" : ": " + reason) + ")");
}

// "  found: <place>", or for a cut copy of the mail "  also found, damaged: <reason>; <place>".
std::string foundLine(const MailFind& find) {
    if (!find.cutCopy) {
        return "  found: " + findText(find);
    }
    // A copy, since the find belongs to the caller's result. Marking the copy whole makes findText
    // drop its "(damaged: ...)" suffix, which would otherwise give the reason a second time.
    MailFind place = find;
    place.whole = true; // the reason comes first
    const std::string reason = fileProblemText(find.problem);
    return "  also found, damaged" + (reason.empty() ? "" : ": " + reason) + "; " + findText(place);
}

} // namespace

namespace {

// File, verdict and reason describe the best find, while foundAt lists every find with its own
// verdict. A damaged copy can thus stand under a mail whose verdict is "whole".
std::string mailJson(const FoldedMail& mail, const std::filesystem::path& out) {
    JsonArray finds;
    for (const MailFind& find : mail.finds) {
        finds.add(findJson(find));
    }
    JsonObject object;
    pathField(object, "file", insideOut(mail.best().file, out));
    // The reason key is there for a whole mail too, as an empty string, so scripts can read it
    // without a test. The finds are already JSON and go in raw; as a plain field they would become
    // one quoted string.
    return object.field("verdict", verdict(mail.whole()))
        .field("reason", mail.whole() ? std::string() : fileProblemText(mail.best().problem))
        .field("from", mail.headers.from)
        .field("date", mail.headers.date)
        .field("subject", mail.headers.subject)
        .field("bytes", mail.bytes)
        .field("sha256", hex(mail.digest))
        .rawField("foundAt", finds.str())
        .str();
}

} // namespace

// Volumes, listings and summary are built in memory first; only the mails are streamed. The outer
// object is therefore joined by hand, and its brackets and commas are spread over the sink calls:
// a change to one piece must fit the others.
bool writeRescueManifestJson(const RescueResult& result, const std::filesystem::path& out,
                             const ManifestSink& sink) {
    JsonObject perSource;
    for (const MailSource source :
         {MailSource::LiveStore, MailSource::DeletedStore, MailSource::Sectors}) {
        // The enumerator's value is the index into perSource, so the order of the counts has to
        // follow the enum; at() throws if an index lies outside.
        perSource.rawField(mailSourceName(source),
                           countsJson(result.perSource.at(static_cast<std::size_t>(source))));
    }
    JsonArray volumes;
    for (std::size_t v = 0; v < result.fileSystems.volumes.size(); ++v) {
        const FoundVolume& volume = result.fileSystems.volumes[v];
        // volumeFacts runs parallel to fileSystems.volumes: entry v of one describes entry v of
        // the other. A shorter facts list makes at() throw.
        const VolumeFacts& facts = result.volumeFacts.at(v);
        volumes.add(
            JsonObject()
                .field("volume", volume.folderName)
                .field("fileSystem", volume.fileSystem)
                .field("firstSector", volume.firstSector)
                .field("sectorCount", volume.sectorCount)
                .field("foundWithoutTable", volume.withoutTable)
                .field("deletedStoreFiles", static_cast<std::uint64_t>(facts.deletedStoreFiles))
                .field("deletedWithoutData", static_cast<std::uint64_t>(facts.deletedWithoutData))
                .field("mailsOnlyFromSectors",
                       static_cast<std::uint64_t>(facts.mailsOnlyFromSectors))
                .str());
    }
    JsonArray listings;
    for (const RescuedListing& listing : result.listings) {
        JsonObject object;
        pathField(object, "file", insideOut(listing.file, out));
        // An empty volume name is the mark of a listing carved from sectors. It decides the source
        // text here and, below, whether a disk offset or a volume and path follow.
        object.field("verdict", verdict(listing.whole))
            .field("reason", fileProblemText(listing.problem))
            .field("source", listing.volume.empty() ? "sectors" : "file system");
        if (listing.volume.empty()) {
            object.field("diskOffset", listing.diskOffset);
        } else {
            pathField(object, "volume", listing.volume);
            pathField(object, "path", listing.storePath);
        }
        listings.add(
            object.field("duplicates", static_cast<std::uint64_t>(listing.duplicates)).str());
    }
    const std::string summary =
        JsonObject()
            .rawField("total", countsJson(result.total()))
            .rawField("perSource", perSource.str())
            .field("unreadableSectors", static_cast<std::uint64_t>(result.unreadableSectors))
            .str();
    // A mail at a time: a run of many mails never holds its whole manifest.
    if (!sink("{\"summary\": " + summary + ", \"volumes\": " + volumes.str() + ", \"mails\": [")) {
        return false;
    }
    // The comma goes before each mail but the first, so none trails. Two mails make four sink
    // calls: the head, the first mail, a comma with the second, and the tail. No mails leave an
    // empty array, which is still valid JSON.
    for (std::size_t i = 0; i < result.mails.size(); ++i) {
        if (!sink((i == 0 ? "" : ", ") + mailJson(result.mails[i], out))) {
            return false;
        }
    }
    return sink("], \"contacts\": " + listings.str() + "}\n");
}

// The lines come back unescaped, with volume names as they were found. Whoever shows them has to
// pass them through printableText, as writeRescueManifestText does.
std::vector<std::string> rescueSummaryLines(const RescueResult& result) {
    std::vector<std::string> lines;
    std::ostringstream text;
    // Moves the collected text into the list and empties the stream for the next line. A line that
    // is not ended with it would run into the one after.
    const auto endLine = [&lines, &text] {
        lines.push_back(text.str());
        text.str("");
    };
    const SourceCounts total = result.total();
    // A cut copy of a whole mail counts among the folded: it is another place of that mail.
    text << "Mails: " << total.whole << " whole, " << total.damaged << " damaged, " << total.folded
         << " duplicate(s) folded";
    endLine();
    // All three sources get a line, even with zero counts, whereas the line on unreadable sectors
    // appears only when there are some.
    for (const MailSource source :
         {MailSource::LiveStore, MailSource::DeletedStore, MailSource::Sectors}) {
        const SourceCounts& counts = result.perSource.at(static_cast<std::size_t>(source));
        text << "  from " << mailSourceName(source) << ": " << counts.whole << " whole, "
             << counts.damaged << " damaged, " << counts.folded << " folded";
        endLine();
    }
    if (result.unreadableSectors > 0) {
        text << "Unreadable sectors met: " << result.unreadableSectors << " (read as zeros)";
        endLine();
    }
    // The same index pairs a volume with its facts, as in the JSON writer.
    for (std::size_t v = 0; v < result.fileSystems.volumes.size(); ++v) {
        const FoundVolume& volume = result.fileSystems.volumes[v];
        const VolumeFacts& facts = result.volumeFacts.at(v);
        text << "Volume " << volume.folderName
             << (volume.withoutTable ? " (found without a table)" : "") << ": "
             << facts.deletedStoreFiles << " deleted store file(s), " << facts.deletedWithoutData
             << " whose entries no longer name their data; " << facts.mailsOnlyFromSectors
             << " mail(s) came only from its sectors";
        endLine();
    }
    for (const RepairedStore& store : result.fileSystems.stores) {
        for (const std::string& line : repairedStoreLines(result.fileSystems, store)) {
            lines.push_back(line);
        }
    }
    return lines;
}

bool writeRescueManifestText(const RescueResult& result, const std::filesystem::path& out,
                             const ManifestSink& sink) {
    // Names and headers come from the disk: each line is escaped as the terminal output is, so
    // that a control character in them can neither command a terminal nor forge a line.
    std::string text;
    // The line end is added after the escaping, so that it stays a real line break. Text put into
    // the buffer without this lambda goes out unescaped.
    const auto line = [&text](std::string_view shown) { text += printableText(shown) + "\r\n"; };
    for (const std::string& summary : rescueSummaryLines(result)) {
        line(summary);
    }
    text += "\r\n";
    // Each round first hands over what the round before collected: the first sends the summary,
    // the second the first mail. The last mail leaves with the listings in the final sink call.
    // Three mails make four calls, and with no mails that one call carries everything.
    for (const FoldedMail& mail : result.mails) {
        if (!sink(text)) {
            return false;
        }
        // Emptied only after the sink took the text; without this every later call would repeat
        // all mails before it.
        text.clear();
        line(insideOut(mail.best().file, out));
        std::string verdictLine = "  " + verdict(mail.whole());
        // The reason is that of the best find; the other finds give theirs in their own lines
        // below.
        if (!mail.whole()) {
            const std::string reason = fileProblemText(mail.best().problem);
            verdictLine += reason.empty() ? "" : ": " + reason;
        }
        line(verdictLine);
        line("  From: " + mail.headers.from);
        line("  Date: " + mail.headers.date);
        line("  Subject: " + mail.headers.subject);
        for (const MailFind& find : mail.finds) {
            line(foundLine(find));
        }
    }
    for (const RescuedListing& listing : result.listings) {
        line(insideOut(listing.file, out));
        const std::string reason = fileProblemText(listing.problem);
        // The problem text is shown only for a damaged listing that has one, so a whole listing
        // never ends in a stray colon.
        line("  " + verdict(listing.whole) +
             (listing.whole || reason.empty() ? "" : ": " + reason));
        line("  found: " + (listing.volume.empty()
                                ? "sectors: disk byte " + std::to_string(listing.diskOffset)
                                : listing.volume + "/" + listing.storePath));
    }
    return sink(text);
}

// The formats are written one after the other, JSON first. If the text manifest fails, the JSON
// file is already committed and nothing here takes it back.
std::optional<OutputFailure> writeRescueManifest(const RescueResult& result,
                                                 const std::filesystem::path& out) {
    std::string failure;
    const std::optional<OutputFolder> folder = OutputFolder::open(out, &failure);
    if (!folder) {
        return OutputFailure{out, failure};
    }
    // Both writers have the same signature, which lets one loop body serve them through a function
    // pointer. A further format needs that signature too.
    for (const auto& [name, write] :
         {std::pair{rescueManifestJsonName, &writeRescueManifestJson},
          std::pair{rescueManifestTextName, &writeRescueManifestText}}) {
        std::optional<OutputFile> file = folder->createFile(name, &failure, ExistingTarget::Keep);
        if (!file) {
            return OutputFailure{out / name, failure};
        }
        // The sink holds a reference to this round's file, so it must not outlive the round; the
        // writers use it only during the call.
        const bool written =
            write(result, out, [&file](std::string_view piece) { return file->write(piece); });
        // A file is committed only after all its pieces were accepted: when the writer returns
        // false, commit is not called at all.
        if (!written || !file->commit(&failure)) {
            return OutputFailure{out / name, failure};
        }
    }
    return std::nullopt;
}

} // namespace kelvane::cli
