#!/usr/bin/python3
"""Writes the password-encrypted decks of this folder again.

    /usr/bin/python3 make-encrypted.py WRITE_COMPOUND

WRITE_COMPOUND is the build's tavisk_write_compound (tests/compound), which
puts the streams into a compound file. The encryption is done here, with
Python's hashlib and hmac and the AES of python3-cryptography (OpenSSL), apart
from the program's own code (nettle); every file written is then decrypted by
msoffcrypto-tool (python3-msoffcrypto-tool), another reader, and must give the
deck back. Salts and keys are random, so each run writes different bytes.
"""

import base64
import hashlib
import hmac
import io
import os
import secrets
import struct
import subprocess
import sys
import tempfile

import msoffcrypto
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "decks", "pandoc-toc-slide-links.pptx")

# file name -> (scheme, password, hash, key bits, spin count). msoffcrypto-tool
# 5.0.0 reads no agile AES-192 (it keeps the padding of the decrypted key).
DECKS = {
    "agile-sha512-aes256.pptx": ("agile", "Tavisk-2026", "sha512", 256, 100000),
    "agile-sha1-aes128-non-ascii.pptx": ("agile", "Pässwörd-ÆØÅ-密码", "sha1", 128, 100000),
    "agile-sha256-aes128-space.pptx": ("agile", " ", "sha256", 128, 1000),
    "agile-sha384-aes256.pptx": ("agile", "Tavisk-2026", "sha384", 256, 5000),
    "standard-aes128.pptx": ("standard", "Tavisk-2026", "sha1", 128, 50000),
    "standard-aes192-space.pptx": ("standard", " ", "sha1", 192, 50000),
    "standard-aes256-non-ascii.pptx": ("standard", "Pässwörd-ÆØÅ-密码", "sha1", 256, 50000),
}

AGILE_NAMES = {"sha1": "SHA1", "sha256": "SHA256", "sha384": "SHA384", "sha512": "SHA512"}
VERIFIER_INPUT = bytes.fromhex("fea7d2763b4b9e79")
VERIFIER_HASH = bytes.fromhex("d7aa0f6d3061344e")
KEY_VALUE = bytes.fromhex("146e0be7abacd0d6")
HMAC_KEY = bytes.fromhex("5fb2ad010cb9e1f6")
HMAC_VALUE = bytes.fromhex("a0677f02b22c8433")


def aes(key, mode, data):
    encryptor = Cipher(algorithms.AES(key), mode).encryptor()
    return encryptor.update(data) + encryptor.finalize()


def pad(data, size, fill=b"\0"):
    return data + fill * (-len(data) % size)


def fit(data, size, fill=b"\x36"):
    return data[:size] + fill * max(0, size - len(data))


def spun(hash_name, salt, password, count):
    h = hashlib.new(hash_name, salt + password.encode("utf-16-le")).digest()
    for i in range(count):
        h = hashlib.new(hash_name, struct.pack("<I", i) + h).digest()
    return h


def agile(package, password, hash_name, key_bits, spin_count):
    key_bytes = key_bits // 8
    digest = lambda data: hashlib.new(hash_name, data).digest()
    hash_size = len(digest(b""))
    key_salt = secrets.token_bytes(16)
    package_key = secrets.token_bytes(key_bytes)

    stream = struct.pack("<Q", len(package))
    plain = pad(package, 16)
    for index in range(0, len(plain), 4096):
        iv = fit(digest(key_salt + struct.pack("<I", index // 4096)), 16)
        stream += aes(package_key, modes.CBC(iv), plain[index:index + 4096])

    hmac_key = secrets.token_bytes(hash_size)
    hmac_value = hmac.new(hmac_key, stream, hash_name).digest()
    encrypted_hmac_key = aes(package_key, modes.CBC(fit(digest(key_salt + HMAC_KEY), 16)), pad(hmac_key, 16))
    encrypted_hmac_value = aes(package_key, modes.CBC(fit(digest(key_salt + HMAC_VALUE), 16)), pad(hmac_value, 16))

    password_salt = secrets.token_bytes(16)
    h = spun(hash_name, password_salt, password, spin_count)

    def wrap(block, value):
        key = fit(digest(h + block), key_bytes)
        return aes(key, modes.CBC(password_salt), pad(value, 16))

    verifier = secrets.token_bytes(16)
    b64 = lambda data: base64.b64encode(data).decode()
    cipher = (f'saltSize="16" blockSize="16" keyBits="{key_bits}" hashSize="{hash_size}" cipherAlgorithm="AES" '
              f'cipherChaining="ChainingModeCBC" hashAlgorithm="{AGILE_NAMES[hash_name]}"')
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<keyData {cipher} saltValue="{b64(key_salt)}"/>'
           f'<dataIntegrity encryptedHmacKey="{b64(encrypted_hmac_key)}" '
           f'encryptedHmacValue="{b64(encrypted_hmac_value)}"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           f'<p:encryptedKey spinCount="{spin_count}" {cipher} saltValue="{b64(password_salt)}" '
           f'encryptedVerifierHashInput="{b64(wrap(VERIFIER_INPUT, verifier))}" '
           f'encryptedVerifierHashValue="{b64(wrap(VERIFIER_HASH, digest(verifier)))}" '
           f'encryptedKeyValue="{b64(wrap(KEY_VALUE, package_key))}"/>'
           '</keyEncryptor></keyEncryptors></encryption>')
    return struct.pack("<HHI", 4, 4, 0x40) + xml.encode(), stream


def standard(package, password, key_bits):
    key_bytes = key_bits // 8
    salt = secrets.token_bytes(16)
    final = hashlib.sha1(spun("sha1", salt, password, 50000) + struct.pack("<I", 0)).digest()
    derived = b"".join(hashlib.sha1(bytes(a ^ b for a, b in zip(pad(final, 64), c * 64))).digest()
                       for c in (b"\x36", b"\x5c"))
    key = derived[:key_bytes]

    verifier = secrets.token_bytes(16)
    algorithm = {128: 0x660E, 192: 0x660F, 256: 0x6610}[key_bits]
    csp = "Microsoft Enhanced RSA and AES Cryptographic Provider\0".encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x24, 0, algorithm, 0x8004, key_bits, 0x18, 0, 0) + csp
    info = struct.pack("<HHII", 4, 2, 0x24, len(header)) + header
    info += struct.pack("<I", 16) + salt + aes(key, modes.ECB(), verifier)
    info += struct.pack("<I", 20) + aes(key, modes.ECB(), pad(hashlib.sha1(verifier).digest(), 16))
    stream = struct.pack("<Q", len(package)) + aes(key, modes.ECB(), pad(package, 16))
    return info, stream


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_compound = sys.argv[1]
    with open(SOURCE, "rb") as f:
        package = f.read()
    with tempfile.TemporaryDirectory() as work:
        for name, (scheme, password, hash_name, key_bits, spin_count) in DECKS.items():
            if scheme == "agile":
                info, stream = agile(package, password, hash_name, key_bits, spin_count)
            else:
                info, stream = standard(package, password, key_bits)
            streams = []
            for stream_name, data in (("EncryptionInfo", info), ("EncryptedPackage", stream)):
                path = os.path.join(work, stream_name)
                with open(path, "wb") as f:
                    f.write(data)
                streams.append(f"{stream_name}={path}")
            target = os.path.join(HERE, name)
            subprocess.run([write_compound, target, "3"] + streams, check=True)

            office = msoffcrypto.OfficeFile(open(target, "rb"))
            office.load_key(password=password)
            plain = io.BytesIO()
            # msoffcrypto-tool 5.0.0 compares the HMAC with the decrypted value
            # before cutting it to the hash's size, so it can check a 20-byte
            # SHA-1 HMAC only without its integrity check.
            office.decrypt(plain, verify_integrity=scheme == "agile" and hash_name != "sha1")
            if plain.getvalue() != package:
                sys.exit(f"msoffcrypto-tool does not read {name} back")
            print("wrote", name)


if __name__ == "__main__":
    main()
