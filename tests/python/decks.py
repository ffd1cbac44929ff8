import os
import pathlib
import zipfile

DECKS = pathlib.Path(os.environ["TAVISK_DECKS_DIR"]).resolve()

# Small real decks: five, five and four slides.
TOC = DECKS / "pandoc-toc-slide-links.pptx"
PATTERN = DECKS / "pattern-gradient-bg-edited.pptx"
TABLES = DECKS / "google-slides-merged-tables.pptx"
TRUNCATED = DECKS / "bad" / "truncated-zip.pptx"
CORRUPT = DECKS / "bad" / "fuzz-corrupt-central-dir.pptx"


def slide_count(path):
    """Slides of a written presentation, from its package's parts."""
    with zipfile.ZipFile(path) as package:
        assert package.testzip() is None
        return sum(1 for name in package.namelist()
                   if name.startswith("ppt/slides/slide") and name.endswith(".xml"))
