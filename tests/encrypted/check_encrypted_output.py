#!/usr/bin/python3
"""Encrypts packages with the project's EncryptPackage (the tool given) and
decrypts them with msoffcrypto-tool, a reader written apart from ours, with its
integrity check; olefile must find the data spaces storage beside the streams.

    check_encrypted_output.py ENCRYPT_DECK DECK...

msoffcrypto-tool takes a password as right only when a zip package comes out,
so the inputs are decks.
"""

import io
import os
import subprocess
import sys
import tempfile

import msoffcrypto
import olefile

PASSWORDS = ["Tavisk-2026", "Pässwörd-ÆØÅ-密码", " "]
STORAGE = [
    ["\x06DataSpaces", "Version"],
    ["\x06DataSpaces", "DataSpaceMap"],
    ["\x06DataSpaces", "DataSpaceInfo", "StrongEncryptionDataSpace"],
    ["\x06DataSpaces", "TransformInfo", "StrongEncryptionTransform", "\x06Primary"],
    ["EncryptionInfo"],
    ["EncryptedPackage"],
]


def main():
    tool, decks = sys.argv[1], sys.argv[2:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        inputs = {os.path.basename(deck): open(deck, "rb").read() for deck in decks}
        for label, plain in inputs.items():
            source = os.path.join(work, "plain")
            with open(source, "wb") as f:
                f.write(plain)
            for password in PASSWORDS:
                target = os.path.join(work, "encrypted.pptx")
                subprocess.run([tool, source, target, password], check=True)
                entries = sorted(olefile.OleFileIO(target).listdir())
                if entries != sorted(STORAGE):
                    failures.append(f"{label} / {password!r}: streams {entries}")
                office = msoffcrypto.OfficeFile(open(target, "rb"))
                office.load_key(password=password)
                out = io.BytesIO()
                try:
                    office.decrypt(out, verify_integrity=True)
                except Exception as error:
                    failures.append(f"{label} / {password!r}: {error}")
                    continue
                if out.getvalue() != plain:
                    failures.append(f"{label} / {password!r}: other bytes came back")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
