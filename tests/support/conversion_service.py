"""The conversion service the conversion tests talk to (test_server.py
--module conversion_service), on 127.0.0.1 only. It stands beside the file
service of file_service.py, in the same process and over the same store,
so a job reads its source from the store and leaves its result there.

GET  /dravo/api/base_uris -> {"api", "ims", "users", "lanthor"}: the
     conversion API at /dravo/api/, the users at /dravo/, the file service.
     The form "/dravo/api//base_uris" (a path component joined to a base
     ending in "/") is answered too.
GET  /dravo/api/olvex/locales -> {"locales": [{"code"}, ...]}.
GET  /dravo/api/olvex/target_formats?validated=1 (bearer) -> {"docx":
     {"en-us": ..., "fr-fr": ...}, "doc", "rtf", "xlsx", "pptx"}.
GET  /dravo/api/dravo/file_formats -> {"file_formats": [{"docx": {}, ...}]}.
GET  /dravo/users/me/identity (bearer) -> the user's identity.
GET, PUT /dravo/users/me/prefs/rfe (bearer) -> {"enabled", "autoupload_allowed"}.
POST /dravo/api/olvex, /dravo/api/dravo (bearer) {"name", "asset":
     {"source"}, ...} -> {"job", "assets": [{"name", "asset": {"source"},
     "size", "parent_id", "mimetype"}]}: the source must be in the store;
     an export leaves an OOXML document (word, spreadsheet) there, a
     creation a one-page PDF naming its source. A source of "sourceType"
     "URI" (a file of another storage service) is taken by reference: it
     needs an "x-tp-authentication" header, else 401 MissingCloudAuthHeader.
     A creation whose "destinationFolderId" is a Dropbox folder
     (DROPBOX_FOLDER_PREFIX) and whose script names a "dropbox" server
     ({"origin", "ca"}: the Dropbox test server) leaves its PDF in that
     folder there, uploaded as Dropbox's API takes files with the client's
     credential (a name taken is renamed as Dropbox renames it), and answers
     with the name it got; otherwise the result stays in the store.
GET  /_fixture/docx -> a small word-processing document.
POST /_conversion {"base_scheme", "olvex": {...}, "dravo": {...},
     "base_uris": {...}, "rfe": {...}, "identity": {...}} scripts the answers
     from then on: per endpoint "delay" (seconds), "drop" (close the
     connection), "hold" (answer only once a later script no longer holds
     the endpoint, polled: a test lets the answer through once it has seen
     what must come first), "status" with "code" (an error body {"error": {"code"}}),
     "body" (this text as the answer), "store_first" (a job's result stored
     before the delay); "base_scheme" the scheme of the
     discovered URLs; "rfe" the stored preference.
GET  /_conversion -> {"closed": [paths of jobs whose connection went away
     before the answer], "jobs": [bodies of every job]}.

POST /api/search with "*" in the name matches any run of characters there.
Every other path is the file service's. Uploads of unmanaged files stay in
the store under the id they are answered with. Authorised calls need
"Authorization: Bearer TOKEN" with the file service's seeded token.
"""

import asyncio
import io
import json
import re
import urllib.parse
import zipfile

from aiohttp import web

import file_service

DEX_TYPE = "application/vnd.quendal.dex+json"
DOCX_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
XLSX_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"

script = {"base_scheme": "https", "rfe": {"enabled": False, "autoupload_allowed": True}}
log = {"closed": [], "jobs": []}

LOCALES = ["da-dk", "de-de", "en-gb", "en-us", "fr-fr", "pt-br"]
TARGETS = {
    "pptx": {"en-us": "PowerPoint Presentation (pptx)"},
    "docx": {"en-us": "Word Document (docx)", "fr-fr": "Document Word (docx)"},
    "doc": {"en-us": "Word 97-2003 Document (doc)", "fr-fr": "Document Word 97-2003 (doc)"},
    "rtf": {"en-us": "Rich Text Format (rtf)"},
    "xlsx": {"en-us": "Excel Workbook (xlsx)", "pt-br": "Pasta de Trabalho do Excel (xlsx)"},
}
DROPBOX_FOLDER_PREFIX = "vnd-quendal-sharedcloud.x-dropbox://path"
FILE_FORMATS = [{"docx": {}, "doc": {}, "odt": {}, "txt": {}, "rtf": {}, "png": {}, "jpg": {}}]


def dex(value, status=200):
    return web.Response(status=status, body=json.dumps(value).encode(), content_type=DEX_TYPE,
                        charset="utf-8")


def ooxml(kind, text):
    """A minimal OOXML package: a word-processing document or a workbook."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        if kind == "xlsx":
            z.writestr("[Content_Types].xml",
                       '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                       'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                       'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType='
                       '"application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/'
                       'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
            z.writestr("_rels/.rels",
                       '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats'
                       '.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats'
                       '.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
                       '</Relationships>')
            z.writestr("xl/workbook.xml",
                       '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/'
                       'spreadsheetml/2006/main"><sheets/></workbook>')
        else:
            z.writestr("[Content_Types].xml",
                       '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                       'package/2006/content-types"><Default Extension="rels" ContentType="application/'
                       'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType='
                       '"application/xml"/><Override PartName="/word/document.xml" ContentType="application/'
                       'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
            z.writestr("_rels/.rels",
                       '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats'
                       '.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats'
                       '.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                       '</Relationships>')
            z.writestr("word/document.xml",
                       '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats'
                       '.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:body>'
                       '</w:document>' % text.replace("&", "&amp;").replace("<", "&lt;"))
    return out.getvalue()


def pdf(text):
    """A one-page PDF with the text, its cross-reference table exact."""
    safe = "".join(c for c in text if c.isalnum() or c in " .-_")[:60]
    stream = ("BT /F1 18 Tf 72 720 Td (%s) Tj ET" % safe).encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
               b"/Contents 4 0 R >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def origin_of(request):
    return script["base_scheme"] + "://" + request.host


async def scripted(request, name):
    """The scripted answer of an endpoint, or None to answer normally (an
    answer counts as false in a test: compare with None)."""
    rule = script.get(name) or {}
    delay = min(float(rule.get("delay", 0)), 60)
    try:
        if delay > 0:
            await asyncio.sleep(delay)
        for _ in range(60 * 20):
            if not (script.get(name) or {}).get("hold"):
                break
            await asyncio.sleep(0.05)
    except asyncio.CancelledError:
        # The client closed the connection while the answer was awaited.
        log["closed"].append(request.path)
        raise
    rule = script.get(name) or {}
    if request.transport is None or request.transport.is_closing():
        log["closed"].append(request.path)
        return web.Response(status=499)
    if rule.get("drop"):
        request.transport.close()
        return web.Response(status=500)
    if "body" in rule:
        return web.Response(status=int(rule.get("status", 200)), body=str(rule["body"]).encode(),
                            content_type=DEX_TYPE)
    if "status" in rule:
        body = {"error": {"code": rule["code"]}} if "code" in rule else {"message": "refused"}
        return dex(body, int(rule["status"]))
    return None


async def upload_to_dropbox(request, folder_uri, name, data):
    """Puts the data in the Dropbox folder the URI names, on the Dropbox test
    server, with the client's credential for it; the name Dropbox gave it,
    or None when Dropbox refused it."""
    import ssl
    import aiohttp
    dropbox = script["dropbox"]
    folder = urllib.parse.unquote(folder_uri[len(DROPBOX_FOLDER_PREFIX):])
    if not folder.endswith("/"):
        folder += "/"
    context = ssl.create_default_context(cafile=dropbox["ca"])
    auth = {"Authorization": request.headers.get("x-tp-authentication", "")}
    async with aiohttp.ClientSession() as session:
        async with session.post(dropbox["origin"] + "/2/files/upload_session/start", ssl=context, data=data,
                                headers=dict(auth, **{"Dropbox-API-Arg": json.dumps({"close": True}),
                                                      "Content-Type": "application/octet-stream"})) as started:
            if started.status != 200:
                return None
            session_id = (await started.json(content_type=None))["session_id"]
        commit = {"path": folder + name, "mode": "add", "autorename": True}
        entries = [{"cursor": {"session_id": session_id, "offset": len(data)}, "commit": commit}]
        async with session.post(dropbox["origin"] + "/2/files/upload_session/finish_batch_v2", ssl=context,
                                data=json.dumps({"entries": entries}),
                                headers=dict(auth, **{"Content-Type": "application/json"})) as finished:
            if finished.status != 200:
                return None
            entry = (await finished.json(content_type=None))["entries"][0]
    return entry.get("name") if entry.get(".tag") == "success" else None


async def job(request, kind, body):
    try:
        parameters = json.loads(body)
    except ValueError:
        return dex({"error": {"code": "MissingParameter"}}, 400)
    log["jobs"].append(parameters)
    spec = parameters.get("asset") or {}
    source = spec.get("source")
    if spec.get("sourceType") == "URI" and isinstance(source, str):
        # A file of another storage service, read with the credential the
        # client sends for it.
        if not request.headers.get("x-tp-authentication"):
            return dex({"error": {"code": "MissingCloudAuthHeader"}}, 401)
        asset = {"name": urllib.parse.unquote(source.rstrip("/").rsplit("/", 1)[-1])}
    else:
        asset = file_service.state["assets"].get(source)
    if not asset:
        return dex({"error": {"code": "ObjectNotFound"}}, 404)
    name = parameters.get("name") or "result"
    if kind == "olvex":
        fmt = parameters.get("format", "docx")
        data = ooxml("xlsx" if fmt == "xlsx" else "docx", asset.get("name", ""))
        mime = XLSX_TYPE if fmt == "xlsx" else DOCX_TYPE
    else:
        data = pdf(asset.get("name", ""))
        mime = "application/pdf"
        destination = parameters.get("destinationFolderId")
        if (spec.get("sourceType") == "URI" and isinstance(destination, str) and
                destination.startswith(DROPBOX_FOLDER_PREFIX) and script.get("dropbox")):
            landed = await upload_to_dropbox(request, destination, name, data)
            if landed is None:
                return dex({"error": {"code": "ObjectNotFound"}}, 404)
            return dex({"job": "job-%d" % len(log["jobs"]),
                        "assets": [{"name": landed, "asset": {"source": destination + urllib.parse.quote(landed)},
                                    "size": len(data), "mimetype": mime}]})
    new_id = "converted-%d" % (len(file_service.state["assets"]) + 1)
    file_service.state["assets"][new_id] = {"id": new_id, "name": name, "parent_id": "root-id",
                                            "size": len(data), "content_type": mime,
                                            "modified": "2026-02-03T04:05:06Z", "bytes": data,
                                            "source": "native", "last_pagenum": 2}
    return dex({"job": "job-%d" % len(log["jobs"]),
                "assets": [{"name": name, "asset": {"source": new_id}, "size": len(data),
                            "parent_id": "root-id", "mimetype": mime}]})


async def respond(request, body):
    parts = file_service.segments(request)
    parts = [p for p in parts if p != ""] if parts[:2] == ["dravo", "api"] else parts
    method = request.method
    if parts == ["_conversion"]:
        if method == "POST":
            script.update(json.loads(body))
            return dex({})
        return dex(log)
    if parts == ["_fixture", "docx"]:
        return web.Response(body=ooxml("docx", "fixture"), content_type=DOCX_TYPE)
    if parts[:2] == ["dravo", "api"] and parts[2:] == ["base_uris"]:
        answer = await scripted(request, "base_uris")
        if answer is not None:
            return answer
        origin = origin_of(request)
        return dex({"api": origin + "/dravo/api/", "ims": origin + "/ims/", "users": origin + "/dravo/",
                    "lanthor": origin + "/api/", "health": origin + "/dravo/health"})
    if parts == ["dravo", "api", "olvex", "locales"]:
        answer = await scripted(request, "locales")
        return answer if answer is not None else dex({"locales": [{"code": c} for c in LOCALES]})
    if parts == ["dravo", "api", "dravo", "file_formats"]:
        answer = await scripted(request, "file_formats")
        return answer if answer is not None else dex({"file_formats": FILE_FORMATS})
    if parts[:1] == ["dravo"]:
        if not file_service.authorised(request):
            return dex({"error": {"code": "Unauthorized"}}, 401)
        if parts == ["dravo", "api", "olvex", "target_formats"]:
            answer = await scripted(request, "target_formats")
            return answer if answer is not None else dex(TARGETS)
        if parts in (["dravo", "api", "olvex"], ["dravo", "api", "dravo"]) and method == "POST":
            kind = parts[2]
            # "store_first": the result is in the store before the answer is
            # sent (a job the client stopped waiting for still finishes).
            done = await job(request, kind, body) if (script.get(kind) or {}).get("store_first") else None
            answer = await scripted(request, kind)
            if answer is not None:
                return answer
            return done if done is not None else await job(request, kind, body)
        if parts == ["dravo", "users", "me", "identity"]:
            answer = await scripted(request, "identity")
            return answer if answer is not None else dex({"user_id": "u-1", "user_lang": "fr-fr", "first_name": "Ada",
                                  "last_name": "Lovelace", "email": "ada@example.org",
                                  "first_time": {"olvex": True}})
        if parts == ["dravo", "users", "me", "prefs", "rfe"]:
            answer = await scripted(request, "rfe_answer")
            if answer is not None:
                return answer
            if method == "PUT":
                script["rfe"].update(json.loads(body))
            return dex(script["rfe"])
        return dex({"error": {"code": "ObjectNotFound"}}, 404)
    if parts == ["api", "search"] and method == "POST" and file_service.authorised(request):
        query = json.loads(body)
        name = (query.get("q") or {}).get("name")
        if isinstance(name, str) and "*" in name:
            # "*" stands for any run of characters, as the store's search reads it.
            pattern = re.compile(".*".join(re.escape(p) for p in name.split("*")), re.IGNORECASE)
            found = [{k: v for k, v in a.items() if k not in ("data", "bytes", "data_file")}
                     for a in file_service.state["assets"].values() if pattern.fullmatch(a.get("name", ""))]
            return file_service.json_response({"results": found})
    answer = file_service.respond(request, body)
    if parts == ["upload", "unmanaged"] and answer.status == 200:
        stored = json.loads(answer.body)
        upload = file_service.parse_parts(request.headers.get("Content-Type", ""), body) or []
        data = next((p["bytes"] for p in upload if p["name"] == "file"), b"")
        name = next((p["filename"] for p in upload if p["name"] == "file"), "unmanaged")
        file_service.state["assets"][stored["sc_id"]] = {"id": stored["sc_id"], "name": name,
                                                         "parent_id": "unmanaged", "size": len(data),
                                                         "bytes": data, "content_type": "application/octet-stream"}
    return answer
