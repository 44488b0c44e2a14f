#!/usr/bin/python3
"""Holds JSON documents to veltro9-cli's schema with python3-jsonschema (Draft 2020-12).

usage: check_schema.py SCHEMA [DEFINITION] < documents
Each line of standard input is one document; for each, one output line: "ok", or the problems
found, separated by " | ". DEFINITION picks a schema of $defs instead of the root.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        root = json.load(f)
    jsonschema.Draft202012Validator.check_schema(root)
    schema = root
    if len(sys.argv) > 2:
        schema = {"$ref": "#/$defs/" + sys.argv[2], "$defs": root["$defs"]}
    validator = jsonschema.Draft202012Validator(
        schema, resolver=jsonschema.RefResolver.from_schema(root))
    for line in sys.stdin:
        try:
            document = json.loads(line)
        except ValueError as error:
            print("not JSON: %s" % error)
            continue
        problems = ["/%s: %s" % ("/".join(str(p) for p in e.absolute_path), e.message)
                    for e in validator.iter_errors(document)]
        print(" | ".join(problems) if problems else "ok", flush=True)


if __name__ == "__main__":
    main()
