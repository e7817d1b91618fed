#!/usr/bin/env python3
"""Prints the parts of a multipart/form-data body, as Python's e-mail parser
reads them, as one JSON list of {"name", "filename", "type", "body"}:

    multipart_parts.py CONTENT_TYPE BODY_FILE

so that two bodies that say the same thing print the same whatever their
boundaries.
"""

import json
import sys
from email import policy
from email.parser import BytesParser


def main():
    content_type, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        body = f.read()
    message = BytesParser(policy=policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    if not message.is_multipart():
        print("not multipart")
        return 1
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "type": part.get_content_type() if part.get("content-type") else None,
            "body": payload.decode("utf-8", "replace"),
        })
    print(json.dumps(parts, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
