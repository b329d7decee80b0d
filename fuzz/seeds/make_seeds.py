#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets: small valid files of each format, with the edge
cases the readers must get right. scripts/fuzz.sh copies them (and matching files of
tests/fixtures) into the corpus folders of its build folder.
Run from this folder: python3 make_seeds.py
"""
import base64
import hashlib
import os


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def transaction(records, time=1712345678):
    payload = "\n".join(records).encode("utf-8")
    digest = base64.urlsafe_b64encode(hashlib.sha256(payload).digest()).rstrip(b"=").decode()
    header = '{"c":"%s","s":%d,"t":%d,"v":1}' % (digest, len(payload), time)
    return header.encode() + b"\n" + payload


RECORDS = [
    '{"_id":"t1","_type":"tag","_v":1,"title":"Travel \\"A/B\\""}',
    '{"_deleted":true,"_id":"d1","_type":"doc","_v":7}',
    '{"_id":"d2","_type":"doc","_v":2,"amount":"12.50","created":1712345678.25,"date":738000,'
    '"flagged":1,"tagsJson":{"t1":true,"t2":null},"thumbnail":"iVBORw0KGgo","note":"line\\nbreak \\u00e4\\ud83d\\ude00"}',
    '{"_id":"c1","_type":"contact","_v":9007199254740992,"document":"d2","rate":1e3,"net":-0.0}',
]

put("transaction/two-records.dat", transaction(RECORDS[:2]))
put("transaction/all-kinds.dat", transaction(RECORDS))
put("transaction/empty.dat", transaction([], 1700000000))
put("transaction/leading-line-feeds.dat", b"\n\n" + transaction(["", RECORDS[0], ""]))
# The target also reads each input as the payload of a fitting header: record lines alone.
put("transaction/payload.txt", "\n".join(RECORDS))

put("json/kinds.json", '{"a":[null,true,false,0,-1,"x"],"b":{"c":{}},"d":[],"e":"\\/\\b\\f\\n\\r\\t\\u0000"}')
put("json/numbers.json", "[0,-0,1.50,1e3,1E+2,-2.5e-10,9223372036854775807,-9223372036854775808,"
    "9223372036854775808,123456789012345678901234567890123456789,1e400,0.000000000000000000000000000000000000001]")
put("json/unicode.json", '\ufeff["\\ud83d\\ude00","äöü€","\\u00e4",{"ключ":"значение"}]')
put("json/duplicate-keys.json", '{"k":1,"k":2,"l":{"m":[1,[2,[3,[4]]]]}}')

put("info_file/info.json", '{"apiVersion":3,"createClientId":"0a1b2c3d4e5f6g7h8j9k0m1n2q",'
    '"createDate":1712345678,"workspaceId":"0a1b2c3d4e5f6g7h8j9k0m1n2p","workspaceType":"quorvel2"}')
put("info_file/info-optional.json", '{\n  "apiVersion" : 2,\n  "contentCompression" : 0,\n  "contentEncryption" : null,\n'
    '  "createClientId" : "c",\n  "createDate" : 1.0,\n  "createDeviceId" : "dev",\n  "extra" : [1],\n'
    '  "workspaceId" : "abc",\n  "workspaceType" : "quorvel2"\n}')

put("sync_status/status-5.json", '{\n  "databaseVersion" : 5,\n  "lastSync" : 1712345678,\n  "libraryUrl" : '
    '"file:///home/u/Lib.quorvel/",\n  "localAssetIndex" : 7,\n  "localClientId" : "client",\n  "localIndex" : 12,\n'
    '  "remoteClientIndex" : {\n    "aa" : 9,\n    "zz" : 3\n  }\n}')
put("sync_status/status-empty-map.json", '{"databaseVersion":5,"lastSync":0,"libraryUrl":"","localAssetIndex":0,'
    '"localClientId":"c","localIndex":0,"remoteClientIndex":{}}')

URLS = [
    "asset:///0a1b2c3d4e5f6g7h8j9k0m1n2q/5/scan.pdf?t=application/pdf&s=10&d=47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU",
    "asset:///C/17/Scan%20March.pdf?t=application/pdf&s=48213&d=X",
    "asset:///C/3/dir/sub//a%3Fb%25.pdf?s=1&s=2&d=X&t",
    "asset:///C/+8?s=1&d=a+b&t=text/plain;%20charset%3Dutf-8",
]
for i, url in enumerate(URLS):
    put("asset_url/url-%d.txt" % i, url)

# Image dictionaries in PDF syntax, a NUL byte, then the stream data (object 3 0 R holds the same
# data, so ICC-based and indexed spaces can refer to it).
IMAGES = [
    ("gray-1bit", b"<< /Width 10 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray >>", b"\xa0\x40\x00\xc0"),
    ("rgb-decode", b"<< /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Decode [1 0 0 1 1 0] >>",
     bytes(range(9))),
    ("rgb-16bit", b"<< /Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>", b"\xff\xff\x80\x00\x00\x00"),
    ("cmyk", b"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>", bytes(8)),
    ("indexed-4bit", b"<< /Width 5 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /DeviceRGB 3 <ff000000ff000000ffffffff>] >>",
     b"\x01\x23\x00"),
    ("indexed-stream", b"<< /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 3 0 R] >>",
     b"\x00\x01\x00\xff\xff\x00"),
    ("icc-based", b"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 3 0 R] >>", b"\x00" * 6),
    ("lab", b"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
     b"/Range [-128 127 -128 127] >>] >>", b"\xff\x80\x80\x00\x80\x80"),
    ("flate-predictor", b"<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /FlateDecode "
     b"/DecodeParms << /Predictor 12 /Columns 2 >> >>", bytes.fromhex("789c63606000000003000100")),
    ("mask-ccitt", b"<< /Width 8 /Height 8 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 >> >>",
     b"\xff\x00\x10\x01"),
    ("jpeg-gray", b"<< /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /DCTDecode >>",
     bytes.fromhex("ffd8ffdb004300080606070605080707070909080a0c140d0c0b0b0c1912130f141d1a1f1e1d1a1c1c20242e2720222c23"
                   "1c1c2837292c30313434341f27393d38323c2e333432ffc0000b080001000101011100ffc4001f0000010501010101010100"
                   "000000000000000102030405060708090a0bffc400b5100002010303020403050504040000017d010203000411051221"
                   "31410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738393a"
                   "434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798"
                   "999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9ea"
                   "f1f2f3f4f5f6f7f8f9faffda0008010100003f00d2cf20ffd9")),
    ("jpx", b"<< /Width 8 /Height 8 /Filter /JPXDecode >>", b"\xff\x4f\xff\x51"),
    ("gray-ccitt", b"<< /Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
     b"/DecodeParms << /K -1 /BlackIs1 true >> >>", b"\xff\x00\x10\x01"),
    ("gray-jbig2", b"<< /Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode >>",
     open("../../tests/fixtures/jbig2/generic.jb2", "rb").read()),
]
for name, dictionary, data in IMAGES:
    put("image_dictionary/%s.bin" % name, dictionary + b"\0" + data)

def pdf(pages, info=None):
    """A small PDF with a correct cross-reference table: each page a (media box, rotate, content) triple,
    all sharing one Helvetica font."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for media_box, rotate, content in pages:
        body = "BT /F1 12 Tf %s ET" % content
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(body.encode("latin-1")), body))
        kids.append(len(objects) + 1)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Rotate %d /Resources << /Font << /F1 3 0 R >> >>"
                       " /Contents %d 0 R >>" % (media_box, rotate, len(objects)))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    if info:
        objects.append(info)
    out = b"%PDF-1.4\n"
    offsets = []
    for number, text in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + text.encode("latin-1") + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    trailer = "<< /Size %d /Root 1 0 R%s >>" % (len(objects) + 1, " /Info %d 0 R" % len(objects) if info else "")
    out += b"trailer\n" + trailer.encode() + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    return out


put("pdf_text/lines.pdf", pdf([("0 0 612 792", 0, "72 700 Td (Total due 12.50) Tj 0 -20 Td (Second line) Tj")],
                               "<< /Author (Ann) /Creator (Scan) >>"))
put("pdf_text/turned-offset.pdf", pdf([("30 100 642 892", 90, "100 700 Td (Hello again) Tj"),
                                       ("-40 -60 560 740", 270, "0 1 -1 0 300 200 Tm (Up we go) Tj")]))
put("pdf_text/empty-page.pdf", pdf([("0 0 100 100", 180, "")]))
put("pdf_document/page.pdf", pdf([("10 20 310 420", 90, "72 72 Td (Betrag 12,50) Tj")], "<< /Title (Seed) >>"))

put("update_feed/newer.json", '{"version":"2.6","build":"260","url":"https://example.org/download"}')
put("update_feed/not-a-page.json", '{"version":"2.6","build":"1","url":"file:///bin/sh"}')

MAIL = ("From: Anna <anna@example.org>\r\nDate: Tue, 01 Dec 2026 10:30:00 +0100\r\nMIME-Version: 1.0\r\n"
        "Subject: =?utf-8?q?Rechnung_f=C3=BCr_Dezember?=\r\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: multipart/alternative; boundary=\"c\"\r\n\r\n"
        "--c\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Summe 119,00 =80\r\n"
        "--c\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Summe <b>119,00</b> EUR</p><img src=\"cid:logo\">\r\n"
        "--c--\r\n"
        "--b\r\nContent-Type: image/png\r\nContent-ID: <logo>\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n"
        "--b\r\nContent-Type: application/pdf; name=\"../Rechnung.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"../Rechnung.pdf\"\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n")
put("mail_message/mixed.eml", MAIL)
put("mail_message/wrapped.emlx", "%d\n" % len(MAIL.encode()) + MAIL + "<?xml version=\"1.0\"?><plist/>")
