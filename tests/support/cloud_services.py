"""The cloud services on one host, as the app's window walks meet them
(test_server.py --module cloud_services), on 127.0.0.1 only: the identity
service of identity_service.py under /ims, /social, /go and /help, the
e-sign service of esign_service.py under /oauth, /public/oauth and
/api/rest (its REST calls), and every other path the conversion service
of conversion_service.py, which also serves the file service of
file_service.py over the same store. An
access token the identity service handed out is good for the file and
conversion services too (as the seeded token stays), so a user signed in
through the identity page uses the store. Each module's own paths and
controls answer as that module documents.
"""

import asyncio

import conversion_service
import esign_service
import file_service
import identity_service

IDENTITY_PREFIXES = ("/ims/", "/social/", "/go/", "/help/")
ESIGN_PREFIXES = ("/oauth/", "/public/oauth", "/api/rest/")

_seeded_token = file_service.authorised


def _authorised(request):
    return _seeded_token(request) or identity_service.bearer(request) in identity_service.access_tokens


# file_service and conversion_service both look the check up on the module.
file_service.authorised = _authorised


async def respond(request, body):
    if request.path.startswith(IDENTITY_PREFIXES):
        answer = identity_service.respond(request, body)
    elif request.path.startswith(ESIGN_PREFIXES):
        answer = esign_service.respond(request, body)
    else:
        answer = conversion_service.respond(request, body)
    return await answer if asyncio.iscoroutine(answer) else answer
