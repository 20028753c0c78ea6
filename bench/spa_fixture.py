"""A real single-page application for the window benches: Swagger UI (the npm package
swagger-ui-dist, pinned below), showing a local OpenAPI document.

The package is fetched at bench time with `npm pack` and checked against the pinned
integrity hash before anything in it is read; the checked tarball is kept in a cache
directory and checked again at every use. Its files are served as they are, from the
fixture server's root, except `swagger-initializer.js` (the file the package leaves to
its users' configuration): ours points Swagger UI at /openapi.json instead of its remote
default and, once the document is on screen, reports

    {"kind": "rendered", "operations": <operations shown>, "renderedEpochMs": <wall clock>}

to /report (performance.timeOrigin + performance.now(), the clock the other benches use).

    files = fetch_swagger_ui()
    serve_swagger_ui(session.server, files, paths=("/", "/bare"))
"""
import base64
import hashlib
import io
import json
import os
import posixpath
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402

PACKAGE = "swagger-ui-dist"
VERSION = "5.36.0"
# The registry's dist.integrity of that version: sha512 of the tarball, base64.
SHA512 = "Lt6/Kb0gXmLdiabLhvso4VdJP9V7qJWB0zh0gzeXUV3+CMOTzMmvpJRSXN7EAjfwixwmoi9ezDbLHiexC7lA9A=="
TARBALL = f"{PACKAGE}-{VERSION}.tgz"

INITIALIZER = """window.onload = function () {
  function rendered() {
    fetch("/report", {method: "POST", body: JSON.stringify({
      kind: "rendered",
      operations: document.querySelectorAll(".opblock").length,
      renderedEpochMs: performance.timeOrigin + performance.now()})});
  }
  window.ui = SwaggerUIBundle({
    url: "/openapi.json",
    dom_id: "#swagger-ui",
    deepLinking: true,
    presets: [SwaggerUIBundle.presets.apis, SwaggerUIStandalonePreset],
    plugins: [SwaggerUIBundle.plugins.DownloadUrl],
    layout: "StandaloneLayout",
    // Called once the document is loaded and rendered; two frames later it is on screen.
    onComplete: function () {
      requestAnimationFrame(function () { requestAnimationFrame(rendered); });
    }
  });
};
"""

RESOURCES = ["pet", "user", "order", "store", "invoice", "product", "review", "shipment"]


def default_cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "dovra-bench")


def integrity_ok(data):
    return base64.b64encode(hashlib.sha512(data).digest()).decode() == SHA512


def fetch_swagger_ui(cache_dir=None):
    """The package's files as {relative path: bytes}, from the checked tarball (fetched with
    npm when the cache has none). Exits with a clear message when npm fails or the tarball
    is not the pinned one."""
    cache_dir = cache_dir or default_cache_dir()
    os.makedirs(cache_dir, exist_ok=True)
    cached = os.path.join(cache_dir, TARBALL)
    if not os.path.exists(cached):
        if not shutil.which("npm"):
            sys.exit(f"npm is missing: it fetches {PACKAGE}@{VERSION} for this bench")
        with tempfile.TemporaryDirectory() as scratch:
            result = subprocess.run(["npm", "pack", f"{PACKAGE}@{VERSION}", "--silent",
                                     "--pack-destination", scratch],
                                    cwd=scratch, capture_output=True, text=True, timeout=300)
            fetched = os.path.join(scratch, TARBALL)
            if result.returncode != 0 or not os.path.exists(fetched):
                sys.exit(f"npm pack {PACKAGE}@{VERSION} failed ({result.returncode}):\n"
                         f"{result.stderr.strip()}")
            shutil.move(fetched, cached + ".part")
            os.replace(cached + ".part", cached)
    with open(cached, "rb") as f:
        data = f.read()
    if not integrity_ok(data):
        os.remove(cached)
        sys.exit(f"{TARBALL} does not have the pinned sha512: not used (removed from "
                 f"{cache_dir}; the next run fetches it again)")
    return unpack(data)


def unpack(data):
    """Regular files under package/ of the tarball, by their path below it; anything else
    (links, devices, paths leaving the package) is left out."""
    files = {}
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:gz") as archive:
        for member in archive:
            if not member.isreg() or not member.name.startswith("package/"):
                continue
            name = posixpath.normpath(member.name[len("package/"):])
            if name.startswith(("..", "/")):
                continue
            files[name] = archive.extractfile(member).read()
    if "index.html" not in files:
        sys.exit(f"{TARBALL} has no package/index.html")
    return files


def openapi_document():
    """An OpenAPI 3 document the size of a small real service's: 8 resources, each with
    list, create, read, update and delete, and a schema of 8 fields."""
    paths, schemas = {}, {}
    for name in RESOURCES:
        title = name.capitalize()
        ref = {"$ref": f"#/components/schemas/{title}"}
        schemas[title] = {
            "type": "object", "required": ["id", "name"],
            "properties": {
                "id": {"type": "integer", "format": "int64"},
                "name": {"type": "string", "example": f"a {name}"},
                "status": {"type": "string", "enum": ["active", "pending", "archived"]},
                "tags": {"type": "array", "items": {"type": "string"}},
                "createdAt": {"type": "string", "format": "date-time"},
                "owner": {"type": "string", "format": "email"},
                "price": {"type": "number", "format": "double"},
                "notes": {"type": "string", "nullable": True},
            },
        }
        ok = {"description": "OK", "content": {"application/json": {"schema": ref}}}
        item = [{"name": "id", "in": "path", "required": True,
                 "schema": {"type": "integer", "format": "int64"}}]
        paths[f"/{name}s"] = {
            "get": {"tags": [name], "summary": f"List {name}s", "operationId": f"list{title}s",
                    "parameters": [{"name": "limit", "in": "query",
                                    "schema": {"type": "integer", "maximum": 100}}],
                    "responses": {"200": {"description": "OK", "content": {"application/json": {
                        "schema": {"type": "array", "items": ref}}}}}},
            "post": {"tags": [name], "summary": f"Create a {name}",
                     "operationId": f"create{title}",
                     "requestBody": {"required": True,
                                     "content": {"application/json": {"schema": ref}}},
                     "responses": {"201": ok, "400": {"description": "Invalid input"}}},
        }
        paths[f"/{name}s/{{id}}"] = {
            "get": {"tags": [name], "summary": f"Find a {name} by id",
                    "operationId": f"get{title}", "parameters": item,
                    "responses": {"200": ok, "404": {"description": "Not found"}}},
            "put": {"tags": [name], "summary": f"Update a {name}",
                    "operationId": f"update{title}", "parameters": item,
                    "requestBody": {"content": {"application/json": {"schema": ref}}},
                    "responses": {"200": ok, "404": {"description": "Not found"}}},
            "delete": {"tags": [name], "summary": f"Delete a {name}",
                       "operationId": f"delete{title}", "parameters": item,
                       "responses": {"204": {"description": "Deleted"}}},
        }
    return {
        "openapi": "3.0.3",
        "info": {"title": "Bench store", "version": "1.0.0",
                 "description": "A local document for the window benches."},
        "servers": [{"url": "/api"}],
        "tags": [{"name": name, "description": f"Everything about {name}s"}
                 for name in RESOURCES],
        "paths": paths,
        "components": {"schemas": schemas},
    }


def serve_swagger_ui(server, files, paths=("/",), cache_control=None):
    """Serves the package's files from the server's root, its index.html also at each of
    `paths`, our initializer and /openapi.json. `cache_control`: the Cache-Control of the
    package's files (None: the server's default, no-store)."""
    headers = [("Cache-Control", cache_control)] if cache_control else []
    for name, body in files.items():
        server.add_page("/" + name, body, harness.guess_type(name), headers)
    for path in paths:
        server.add_page(path, files["index.html"], "text/html; charset=utf-8", headers)
    server.add_page("/swagger-initializer.js", INITIALIZER, "text/javascript; charset=utf-8")
    server.add_page("/openapi.json", json.dumps(openapi_document()), "application/json")


def operation_count():
    """How many operations the rendered page shows."""
    return sum(len(methods) for methods in openapi_document()["paths"].values())
