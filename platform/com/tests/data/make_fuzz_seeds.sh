#!/bin/sh
# Writes the seed inputs of the text-conversion fuzz target: UTF-16LE texts without terminator.
set -e
cd "$(dirname "$0")/fuzz"
printf '{09A5CDEB-2933-4F88-9196-E13F80993ABB}' | iconv -f ascii -t utf-16le > guid.txt
printf ' 42 ' | iconv -f ascii -t utf-16le > number.txt
printf -- '-1.25e2' | iconv -f ascii -t utf-16le > real.txt
printf 'True' | iconv -f ascii -t utf-16le > boolean.txt
