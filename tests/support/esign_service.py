"""The e-sign service the e-sign client's tests talk to (test_server.py
--module esign_service), on 127.0.0.1 only.

OAuth (client "esign-test", secret "esign-secret"):
GET  /public/oauth?response_type=code&client_id=&redirect_uri=&scope=&state=
     302 to REDIRECT_URI?code=CODE&state=STATE&api_access_point=ORIGIN/
POST /oauth/token    form grant_type=authorization_code, client_id,
     client_secret, redirect_uri, code -> {"token_type", "access_token",
     "refresh_token", "expires_in": 3600}
POST /oauth/refresh  form grant_type=refresh_token, client_id, client_secret,
     refresh_token -> {"token_type", "access_token", "expires_in": 3600}
POST /oauth/revoke   form token -> {}
POST /oauth/exchange/access_token_for_sync  JSON ims_client_id,
     ims_access_token, es_client_id, es_client_secret -> {"access_token",
     "refresh_token", "expires_in": 3600, "token_type", "api_access_point"}
     Failures: 400 or 401 {"error_code", "error_msg"}.

REST under /api/rest/v5/, each call with "Access-Token" (an issued token or
"fixed-token"; else 401 {"code": "INVALID_ACCESS_TOKEN"}):
GET base_uris (no token needed) -> {"api_access_point", "web_access_point"}
GET users/me, users/me/settings
GET|PUT|DELETE users/me/signatures/profile, users/me/initials/profile (GET
     needs accepts=SMOOTHED,POLYLINE,IMAGE; none stored: 404 "NOT_FOUND"
     with "updatedOn"; a PUT image with "assetId" is read back with the
     "assetURI" of the profile's image)
GET users/me/signatures/profile/image, users/me/initials/profile/image:
     pods/esign/testdata/signature.png as image/png
GET libraryDocuments, libraryDocuments/ID, .../documents, .../documents/D/imageUrls
POST transientDocuments: a multipart form, read by Python's e-mail parser ->
     {"transientDocumentId", "parts": [names in order], "fileName",
      "mimeType", "sha256" of the File part, "filePartName"}
GET agreements; any other agreements/... or reminders call -> {"echo":
     {"method", "path", "query": {name: value}, "body"}}
"""

import hashlib
import json
import os
import secrets
import urllib.parse
from email import policy
from email.parser import BytesParser

from aiohttp import web

CLIENT_ID = "esign-test"
CLIENT_SECRET = "esign-secret"
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "pods", "esign", "testdata",
                       "signature.png")

access_tokens = {"fixed-token"}
refresh_tokens = set()
codes = set()
profiles = {}


def json_response(value, status=200):
    return web.Response(status=status, text=json.dumps(value), content_type="application/json")


def oauth_failure(code, message, status=400):
    return json_response({"error_code": code, "error_msg": message}, status)


def origin(request):
    return "%s://%s" % (request.scheme, request.host)


def issue(with_refresh=True):
    token = {"token_type": "Bearer", "access_token": "es-at-" + secrets.token_hex(8), "expires_in": 3600}
    access_tokens.add(token["access_token"])
    if with_refresh:
        token["refresh_token"] = "es-rt-" + secrets.token_hex(8)
        refresh_tokens.add(token["refresh_token"])
    return token


def form(body):
    return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True).items()}


def oauth(request, body):
    path = request.path
    if path == "/public/oauth":
        query = request.query
        if query.get("client_id") != CLIENT_ID or query.get("response_type") != "code":
            return oauth_failure("invalid_client", "unknown client")
        code = "code-" + secrets.token_hex(8)
        codes.add(code)
        target = query.get("redirect_uri", "") + "?" + urllib.parse.urlencode(
            {"code": code, "state": query.get("state", ""), "api_access_point": origin(request) + "/"})
        return web.Response(status=302, headers={"Location": target})
    if request.method != "POST":
        return None
    if path == "/oauth/exchange/access_token_for_sync":
        try:
            values = json.loads(body)
        except ValueError:
            return oauth_failure("invalid_request", "not JSON")
        if values.get("es_client_id") != CLIENT_ID or values.get("es_client_secret") != CLIENT_SECRET:
            return oauth_failure("invalid_client", "unknown client", 401)
        if not values.get("ims_access_token") or not values.get("ims_client_id"):
            return oauth_failure("invalid_grant", "no identity token")
        token = issue()
        token["api_access_point"] = origin(request) + "/"
        return json_response(token)
    values = form(body)
    if path == "/oauth/revoke":
        access_tokens.discard(values.get("token"))
        refresh_tokens.discard(values.get("token"))
        return json_response({})
    if values.get("client_id") != CLIENT_ID or values.get("client_secret") != CLIENT_SECRET:
        return oauth_failure("invalid_client", "unknown client", 401)
    if path == "/oauth/token":
        if values.get("grant_type") != "authorization_code" or values.get("code") not in codes:
            return oauth_failure("invalid_grant", "unknown code")
        codes.discard(values["code"])
        return json_response(issue())
    if path == "/oauth/refresh":
        if values.get("grant_type") != "refresh_token" or values.get("refresh_token") not in refresh_tokens:
            return oauth_failure("invalid_grant", "unknown refresh token", 401)
        return json_response(issue(with_refresh=False))
    return None


def upload(request, body):
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + request.headers.get("Content-Type", "").encode() + b"\r\n\r\n" + body)
    if not message.is_multipart():
        return json_response({"code": "BAD_REQUEST", "message": "not a form"}, 400)
    answer = {"transientDocumentId": "td-" + secrets.token_hex(4), "parts": []}
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        payload = part.get_payload(decode=True) or b""
        answer["parts"].append(name)
        if name == "File-Name":
            answer["fileName"] = payload.decode("utf-8")
        elif name == "Mime-Type":
            answer["mimeType"] = payload.decode("utf-8")
        elif name == "File":
            answer["sha256"] = hashlib.sha256(payload).hexdigest()
            answer["filePartName"] = part.get_filename()
    return json_response(answer)


def rest(request, body, endpoint):
    if endpoint == "base_uris":
        return json_response({"api_access_point": origin(request) + "/", "web_access_point": origin(request) + "/"})
    if request.headers.get("Access-Token") not in access_tokens:
        return json_response({"code": "INVALID_ACCESS_TOKEN", "message": "Access token is invalid"}, 401)
    if endpoint == "users/me":
        return json_response({"email": "user@example.org", "firstName": "Test", "userStatus": "ACTIVE",
                              "capabilityFlags": ["CAN_SEND"]})
    if endpoint == "users/me/settings":
        return json_response({"accountHasPods": 1, "hybridWorkflowEnabled": True, "maxUploadSize": 10485760,
                              "passwordStrength": "EMPTY"})
    for kind in ("signatures", "initials"):
        profile = "users/me/%s/profile" % kind
        if endpoint == profile + "/image":
            with open(FIXTURE, "rb") as f:
                return web.Response(body=f.read(), content_type="image/png")
        if endpoint == profile:
            if request.method == "GET":
                if request.query.get("accepts") != "SMOOTHED,POLYLINE,IMAGE":
                    return json_response({"code": "BAD_REQUEST", "message": "accepts"}, 400)
                if kind not in profiles:
                    return json_response({"code": "NOT_FOUND", "message": "No profile",
                                          "updatedOn": "2024-03-07T21:15:00+05:30"}, 404)
                return json_response(profiles[kind])
            if request.method == "PUT":
                values = json.loads(body)
                render = values.get("render")
                # As the service does, an uploaded image is kept and named by
                # the address of the profile's image.
                image = render.get("image") if isinstance(render, dict) else None
                if isinstance(image, dict) and image.get("assetId"):
                    image["assetURI"] = origin(request) + "/api/rest/v5/" + profile + "/image"
                profiles[kind] = {"updatedOn": "2024-03-07T15:45:00Z", "render": render}
                return json_response({})
            if request.method == "DELETE":
                profiles.pop(kind, None)
                return web.Response(status=204)
    if endpoint == "libraryDocuments":
        return json_response({"libraryDocumentList": [
            {"libraryDocumentId": "lib 1/a", "name": "Lease", "libraryTemplateTypes": ["DOCUMENT"]},
            {"libraryDocumentId": "lib-2", "name": "NDA", "scope": "PERSONAL"}]})
    if endpoint.startswith("libraryDocuments/"):
        return json_response({"echo": {"path": request.path, "raw_path": request.raw_path}, "documents": [
            {"documentId": "d1", "numPages": 3}], "imageUrls": [{"urls": [{"url": "u", "pageNumber": 3}]}]})
    if endpoint == "transientDocuments" and request.method == "POST":
        return upload(request, body)
    if endpoint == "agreements" and request.method == "GET":
        return json_response({"userAgreementList": [{"agreementId": "a1", "status": "SIGNED", "esign": True}]})
    if endpoint.startswith("agreements") or endpoint == "reminders":
        return json_response({"echo": {"method": request.method, "path": request.path, "query": dict(request.query),
                                       "body": body.decode("utf-8", "replace")}})
    return None


def respond(request, body):
    path = request.path
    answer = None
    if path.startswith("/api/rest/v5/"):
        answer = rest(request, body, path[len("/api/rest/v5/"):])
    else:
        answer = oauth(request, body)
    return answer if answer is not None else json_response({"code": "NOT_FOUND", "message": "no such call"}, 404)
