#!/usr/bin/env python3
"""Reads an export back with parsers that are not ours, as the mail programs would.

  check_export.py MANIFEST

Each manifest line is tab-separated:
  eml PATH                      a mail file: parsed with the email package's default policy
  attachment EML NAME SOURCE    a part of EML named NAME holds exactly the bytes of SOURCE
  missing EML NAME              a part of EML whose file was missing: it keeps its placeholder
  mbox PATH EML...              the mbox holds these mails, in this order, From-lines unquoted
  vcf PATH COUNT                every card reads with vobject; COUNT cards with FN
  csv PATH COUNT                the header row is the mail program's; COUNT rows

Prints what failed; exit status 0 when nothing did, 77 when vobject is missing.
"""
import csv
import email
import email.policy
import mailbox
import re
import sys

try:
    import vobject
except ImportError:
    print("SKIP: python3-vobject is not installed")
    sys.exit(77)

# The column names of Thunderbird's address-book CSV export, as its own export test data
# (comm-central, mailnews/addrbook/test/unit/data/export.csv) shows them.
MAIL_PROGRAM_COLUMNS = (
    "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,"
    "Work Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,"
    "Home City,Home State,Home ZipCode,Home Country,Work Address,Work Address 2,Work City,"
    "Work State,Work ZipCode,Work Country,Job Title,Department,Organization,Web Page 1,"
    "Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,Custom 4,Notes"
).split(",")
PLACEHOLDER = b"----------[%ImFilePath%]----------"

failures = []
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1], encoding="utf-8") if line.strip()]
attachments = {}
missing = {}
for row in rows:
    if row[0] == "attachment":
        attachments.setdefault(row[1], {})[row[2]] = row[3]
    elif row[0] == "missing":
        missing.setdefault(row[1], set()).add(row[2])


def check_eml(path):
    raw = open(path, "rb").read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    if message.defects:
        failures.append(f"{path}: {message.defects}")
    if message.is_multipart() and not message.get_boundary():
        failures.append(f"{path}: multipart without a boundary")
    found = {}
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name in missing.get(path, ()):
            if PLACEHOLDER not in part.get_payload(decode=False).encode("utf-8", "surrogateescape"):
                failures.append(f"{path}: the missing file's part {name} lost its placeholder")
            continue
        if part.defects:
            failures.append(f"{path}: part {name}: {part.defects}")
        if name is not None:
            found[name] = part.get_payload(decode=True)
    for name, source in attachments.get(path, {}).items():
        expected = open(source, "rb").read()
        if name not in found:
            failures.append(f"{path}: no part named {name}; parts: {sorted(found)}")
        elif found[name] != expected:
            failures.append(f"{path}: {name} holds {len(found[name])} bytes, not the {len(expected)} of {source}")
        else:
            print(f"{path}: {name}: {len(expected)} bytes, exact")


def check_mbox(path, mails):
    box = mailbox.mbox(path, create=False)
    keys = box.keys()
    if len(keys) != len(mails):
        failures.append(f"{path}: {len(keys)} mails, not {len(mails)}")
        return
    for key, mail in zip(keys, mails):
        # mboxrd: one '>' less on every line that has >*From
        raw = re.sub(rb"(?m)^>(>*From )", rb"\1", box.get_bytes(key))
        if raw != open(mail, "rb").read():
            failures.append(f"{path}: mail {key} differs from {mail}")
        sender = box.get_message(key).get_from()
        if not sender or " " not in sender:
            failures.append(f"{path}: mail {key} has the From line {sender!r}")
    print(f"{path}: {len(keys)} mails read back")


def check_vcf(path, count):
    raw = open(path, "rb").read()
    for line in raw.split(b"\r\n"):
        if len(line) > 75 or b"\n" in line or b"\r" in line:
            failures.append(f"{path}: the line {line[:40]!r}... is not folded at 75 octets")
    cards = list(vobject.readComponents(raw.decode("utf-8")))
    named = [card for card in cards if card.contents.get("fn") and card.fn.value]
    if len(cards) != count or len(named) != count:
        failures.append(f"{path}: {len(cards)} cards, {len(named)} with FN, not {count}")
    print(f"{path}: {len(cards)} cards: " + "; ".join(card.fn.value for card in cards))


def check_csv(path, count):
    with open(path, encoding="utf-8", newline="") as file:
        table = list(csv.reader(file))
    if table[0] != MAIL_PROGRAM_COLUMNS:
        failures.append(f"{path}: header {table[0]}")
    if len(table) - 1 != count or any(len(row) != len(MAIL_PROGRAM_COLUMNS) for row in table):
        failures.append(f"{path}: {len(table) - 1} rows, not {count}, or rows of other widths")


for row in rows:
    if row[0] == "eml":
        check_eml(row[1])
    elif row[0] == "mbox":
        check_mbox(row[1], row[2:])
    elif row[0] == "vcf":
        check_vcf(row[1], int(row[2]))
    elif row[0] == "csv":
        check_csv(row[1], int(row[2]))

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
