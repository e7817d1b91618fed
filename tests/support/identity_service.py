"""The identity service the sign-in tests talk to (test_server.py --module
identity_service), on 127.0.0.1 only. Its protocol is the one the app's
identity component speaks (pods/ims); every path is under /ims:

GET  /ims/authorize/v1?client_id=&response_type=device&device_id=&scope=&locale=
                      &redirect_uri=&state=&code_challenge=&code_challenge_method=S256
     The sign-in page. Here it signs "user@example.org" in at once and
     answers 302 to REDIRECT_URI?device_token=DT&state=STATE; the device
     token remembers the code challenge. After POST /ims/control/v1
     {"sign_in_page": true} it shows a sign-in form instead (form
     "quendalid_signin" with "quendalid_username" and "quendalid_password",
     the query carried in hidden fields), posted to
POST /ims/signin/v1   the right user name and FORM_PASSWORD: the 302 above;
     anything else: the form again, saying the sign-in failed.
POST /ims/token/v1    a form with client_id, client_secret, device_id and
     grant_type=device_token: device_token (and code_verifier, whose SHA-256
     in base64url must be the challenge, the first time a token from the
     page is used);
     grant_type=password: username, password ("secret" is the right one);
     grant_type=social_token: provider_id (an enabled one), provider_token
     (SOCIAL_TOKEN is the one the tests' social networks give).
     -> {"access_token", "expires_in": 3600, "device_token",
         "profile": {"userId", "email", "displayName"}}
     Failures: 400 {"error": "invalid_grant" | "invalid_client" |
     "invalid_credentials", "error_description"}.
GET  /ims/profile/v1  Authorization: Bearer ACCESS_TOKEN -> the profile; 401 otherwise.
GET  /ims/providers/v1?client_id= -> {"providers": ["google", "", "facebook"]}
POST /ims/logout/v1   Authorization: Bearer ACCESS_TOKEN, form device_token -> {}

It also plays a social network's own sign-in (OAuth 2 with PKCE), for
PROVIDER "google" or "facebook" with the client id SOCIAL_CLIENT_ID:
GET  /social/PROVIDER/authorize?client_id=&redirect_uri=&response_type=code&scope=
                      &state=&code_challenge=&code_challenge_method=S256
     302 to REDIRECT_URI?code=CODE&state=STATE; after POST /ims/control/v1
     {"social_decline": true}, 302 to REDIRECT_URI?error=access_denied&state=STATE.
POST /social/PROVIDER/token  grant_type=authorization_code, code, redirect_uri
     (the page's), client_id, code_verifier (its S256 the page's challenge)
     -> {"access_token": SOCIAL_TOKEN, "token_type": "Bearer", "user_id": SOCIAL_USER_ID};
     a code is good once; 400 {"error": "invalid_grant"} otherwise.

It also plays the web site of the cloud's pages:
GET  /go/zf_getstarted_v2_LOCALE  the get-started page, its social sign-in
     blocks hidden by the class "hide", its links in the app's scheme;
GET  /help/PAGE                   a page titled PAGE.

The client id it knows is "folivo-test" with the secret "client-secret".
"""

import base64
import hashlib
import html
import json
import secrets
import urllib.parse

from aiohttp import web

CLIENT_ID = "folivo-test"
CLIENT_SECRET = "client-secret"
PROFILE = {"userId": "U1@Quendal", "email": "user@example.org", "displayName": "Test User"}

FORM_PASSWORD = "pw-Puppet-42"
SOCIAL_TOKEN = "social-network-token"
PROVIDERS = ["google", "", "facebook"]
SOCIAL_CLIENT_ID = "social-test"
SOCIAL_USER_ID = "G-1001"

challenges = {}      # device token from the page -> code challenge, until first used
options = {"sign_in_page": False, "social_decline": False}
social_codes = {}    # code -> (redirect_uri, code challenge), until used
device_tokens = set()
access_tokens = set()


def json_response(value, status=200):
    return web.Response(status=status, text=json.dumps(value), content_type="application/json")


def failure(code, description, status=400):
    return json_response({"error": code, "error_description": description}, status)


def bearer(request):
    header = request.headers.get("Authorization", "")
    return header[7:] if header.startswith("Bearer ") else ""


def issue(device_token):
    access = "at-" + secrets.token_hex(8)
    access_tokens.add(access)
    return json_response({"access_token": access, "expires_in": 3600, "device_token": device_token,
                          "profile": PROFILE})


def signed_in(query):
    token = "dt-" + secrets.token_hex(8)
    challenges[token] = query["code_challenge"]
    device_tokens.add(token)
    target = query.get("redirect_uri", "") + "?" + urllib.parse.urlencode(
        {"device_token": token, "state": query.get("state", "")})
    return web.Response(status=302, headers={"Location": target})


def sign_in_page(query, note=""):
    carried = "".join('<input type="hidden" name="%s" value="%s">' % (html.escape(k), html.escape(v))
                      for k, v in query.items() if k in ("redirect_uri", "state", "code_challenge"))
    page = ('<!DOCTYPE html><html><head><title>Sign in</title></head><body><p>%s</p>'
            '<form id="quendalid_signin" method="post" action="/ims/signin/v1">%s'
            '<input id="quendalid_username" name="username" aria-label="User name">'
            '<input id="quendalid_password" name="password" type="password" aria-label="Password">'
            '<button type="submit">Sign in</button></form></body></html>') % (html.escape(note), carried)
    return web.Response(text=page, content_type="text/html")


GET_STARTED = ('<!DOCTYPE html><html><head><title>Get started</title></head><body>'
               '<h1>Your documents everywhere</h1>'
               '<a id="sign-in" href="zuvareruzivo://ltgetstarted">Sign In</a>'
               '<a id="sign-up" href="zuvareruzivo://ltsignup">Create an Account</a>'
               '<div class="sign-in-with hide">Sign in with'
               '<a class="facebook-sign-in hide" href="zuvareruzivo://facebook">Facebook</a>'
               '<a class="google-sign-in hide" href="zuvareruzivo://google">Google</a></div></body></html>')


def respond(request, body):
    path = request.path
    if path.startswith("/go/zf_getstarted_v2_"):
        return web.Response(text=GET_STARTED, content_type="text/html")
    if path.startswith("/help/"):
        title = html.escape(path[len("/help/"):])
        return web.Response(text="<!DOCTYPE html><html><head><title>%s</title></head><body><h1>%s</h1></body></html>"
                            % (title, title), content_type="text/html")
    for provider in ("google", "facebook"):
        if path == "/social/%s/authorize" % provider:
            query = request.query
            if query.get("client_id") != SOCIAL_CLIENT_ID or query.get("response_type") != "code":
                return failure("invalid_client", "unknown client")
            if query.get("code_challenge_method") != "S256" or not query.get("code_challenge"):
                return failure("invalid_request", "PKCE is required")
            if options["social_decline"]:
                answer = {"error": "access_denied", "state": query.get("state", "")}
            else:
                code = "sc-" + secrets.token_hex(8)
                social_codes[code] = (query.get("redirect_uri", ""), query["code_challenge"])
                answer = {"code": code, "state": query.get("state", "")}
            return web.Response(status=302, headers={
                "Location": query.get("redirect_uri", "") + "?" + urllib.parse.urlencode(answer)})
        if path == "/social/%s/token" % provider and request.method == "POST":
            form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}
            kept = social_codes.pop(form.get("code", ""), None)
            verifier = form.get("code_verifier", "").encode()
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
            if form.get("grant_type") != "authorization_code" or form.get("client_id") != SOCIAL_CLIENT_ID \
                    or kept is None or kept[0] != form.get("redirect_uri") or kept[1] != digest:
                return failure("invalid_grant", "unknown code")
            return json_response({"access_token": SOCIAL_TOKEN, "token_type": "Bearer", "user_id": SOCIAL_USER_ID})
    if path == "/ims/control/v1" and request.method == "POST":
        options.update(json.loads(body or b"{}"))
        return json_response(options)
    if path == "/ims/authorize/v1":
        query = request.query
        if query.get("client_id") != CLIENT_ID or query.get("response_type") != "device":
            return failure("invalid_client", "unknown client")
        if query.get("code_challenge_method") != "S256" or not query.get("code_challenge"):
            return failure("invalid_request", "PKCE is required")
        return sign_in_page(query) if options["sign_in_page"] else signed_in(query)
    if path == "/ims/signin/v1" and request.method == "POST":
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}
        if not form.get("code_challenge"):
            return failure("invalid_request", "PKCE is required")
        if form.get("username") != PROFILE["email"] or form.get("password") != FORM_PASSWORD:
            return sign_in_page(form, "The user name or password is wrong.")
        return signed_in(form)
    if path == "/ims/token/v1" and request.method == "POST":
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}
        if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
            return failure("invalid_client", "unknown client", 401)
        grant = form.get("grant_type")
        if grant == "password":
            if form.get("username") != PROFILE["email"] or form.get("password") != "secret":
                return failure("invalid_credentials", "wrong user name or password")
            token = "dt-" + secrets.token_hex(8)
            device_tokens.add(token)
            return issue(token)
        if grant == "social_token":
            if form.get("provider_id") not in PROVIDERS or not form.get("provider_id") \
                    or form.get("provider_token") != SOCIAL_TOKEN:
                return failure("invalid_grant", "unknown social sign-in")
            token = "dt-" + secrets.token_hex(8)
            device_tokens.add(token)
            return issue(token)
        if grant == "device_token":
            token = form.get("device_token", "")
            if token not in device_tokens:
                return failure("invalid_grant", "unknown device token")
            if token in challenges:
                verifier = form.get("code_verifier", "").encode()
                digest = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=").decode()
                if digest != challenges[token]:
                    return failure("invalid_grant", "the code verifier does not match")
                del challenges[token]
            return issue(token)
        return failure("unsupported_grant_type", "unknown grant")
    if path == "/ims/profile/v1":
        if bearer(request) not in access_tokens:
            return failure("invalid_token", "not signed in", 401)
        return json_response(PROFILE)
    if path == "/ims/providers/v1":
        return json_response({"providers": PROVIDERS})
    if path == "/ims/logout/v1" and request.method == "POST":
        access_tokens.discard(bearer(request))
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}
        device_tokens.discard(form.get("device_token", ""))
        return json_response({})
    return failure("not_found", "no such endpoint", 404)
