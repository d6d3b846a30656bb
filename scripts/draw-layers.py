#!/usr/bin/env python3
"""Draws the folders of src/ and the includes between them into docs/architecture.md.

The picture sits between the markers `<!-- folders:begin -->` and `<!-- folders:end -->`:
a Mermaid graph with one box per folder and an arrow wherever a file of one folder includes a
header of another, then a table of what each folder holds. Run it after moving files or
adding a folder; `--check` only says whether the page is current (ctest build.layers_picture
runs that, so a picture that no longer matches the include lines fails the tests).
"""

import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
BEGIN = "<!-- folders:begin -->"
END = "<!-- folders:end -->"

# What each folder holds, in the order of the table: lowest layer first. A folder that holds
# code but has no line here stops the script, so that a new folder is described when it comes.
HOLDS = {
    "document": "the channel control file: our XML tree, reader, writer, safe save and the "
                "application-wide document store `TdmGlobal` (no Qt)",
    "model": "the channel model over the store: `TControlFile`, `TImagesList`, `TImageRec` (no Qt)",
    "net": "the network engine: one worker, every transfer (address checks, picture fetches, "
           "uploads per protocol), the one address batch, the remote folder every server "
           "operation goes through, SSH host keys (no Qt)",
    "publish": "publishing a file and uploading pictures over the remote folder: the publish "
               "job's steps, the picture batch, safe server names, the publish addresses (no Qt)",
    "util": "colour text, `URLExists` on the engine, handing an address to the desktop",
    "ui/common": "what the window and its features share: modal boxes, the wait behind a "
                 "progress box, the picture pool, address answers, text conversion, the channel "
                 "fields, the image list's entries, the checks of a new image",
    "ui/captions": "captions that can be read: the contrast of two colours, colours suggested "
                   "from a picture",
    "ui/history": "undo and redo: the file's history and one step class per kind of change",
    "ui/preview": "the picture preview: fetch, decode off the GUI thread, cache, the caption strip",
    "ui/checkall": "Check All Images: every address of the file at once, and its report",
    "ui/recovery": "the recovery copy of unsaved work and the question at start-up",
    "ui/addimages": "adding many images at once: the row model of new images (shared with Add "
                    "Pictures), the Add Images dialog, pasted and dropped addresses",
    "ui/addpictures": "adding pictures from this computer: thumbnails made, picture and "
                      "thumbnail uploaded, then added as Add Images adds addresses",
    "ui/publish": "the Publish dialog, the settings per file, the keyring, the job's progress box",
    "ui/help": "the help panel: the help site and its pages",
    "ui": "the main window `TFormMain` (FrmMain.ui): its commands, which put the features together",
    "app": "start-up and the application object",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)


def folders(src):
    found = set()
    for path in src.rglob("*"):
        if path.suffix in (".h", ".cpp"):
            found.add(path.parent.relative_to(src).as_posix())
    unknown = sorted(found - HOLDS.keys())
    if unknown:
        sys.exit("scripts/draw-layers.py: describe the folder(s) " + ", ".join(unknown))
    return [name for name in HOLDS if name in found]


def edges(src, names):
    known = set(names)
    result = set()
    for path in src.rglob("*"):
        if path.suffix not in (".h", ".cpp"):
            continue
        here = path.parent.relative_to(src).as_posix()
        for header in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            there = header.rpartition("/")[0]
            if there in known and there != here:
                result.add((here, there))
    return result


def node(name):
    return "f_" + name.replace("/", "_")


def picture(src):
    names = folders(src)
    counts = {name: sum(1 for p in (src / name).iterdir() if p.suffix in (".h", ".cpp"))
              for name in names}
    lines = [BEGIN,
             "<!-- drawn by scripts/draw-layers.py from the include lines of src/; do not edit -->",
             "", "```mermaid", "graph BT"]
    for name in names:
        lines.append(f'    {node(name)}["{name}/"]')
    for here, there in sorted(edges(src, names), key=lambda e: (names.index(e[0]), names.index(e[1]))):
        lines.append(f"    {node(here)} --> {node(there)}")
    lines += ["```", "", "| Folder | Files | Holds |", "|---|---:|---|"]
    for name in names:
        lines.append(f"| `src/{name}/` | {counts[name]} | {HOLDS[name]} |")
    lines.append(END)
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="only say whether the page is current")
    parser.add_argument("--page", type=pathlib.Path, default=ROOT / "docs" / "architecture.md",
                        help="the page that holds the picture")
    parser.add_argument("--src", type=pathlib.Path, default=SRC, help="the tree drawn")
    args = parser.parse_args()
    PAGE = args.page
    page = PAGE.read_text(encoding="utf-8")
    start, end = page.find(BEGIN), page.find(END)
    if start < 0 or end < start:
        sys.exit(f"{PAGE}: the markers {BEGIN} and {END} are missing")
    drawn = page[:start] + picture(args.src) + page[end + len(END):]
    if args.check:
        if drawn != page:
            sys.exit(f"{PAGE}: the folder picture is out of date; run scripts/draw-layers.py")
        return
    if drawn != page:
        PAGE.write_text(drawn, encoding="utf-8")


if __name__ == "__main__":
    main()
