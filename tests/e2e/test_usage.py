"""The command line: usage errors and addresses the factory rejects."""

import re

import pytest

from conftest import WINDOWS

# Where the usage line sends a user: Windows has no man.
MANUAL = "urlcat.txt beside urlcat.exe" if WINDOWS else "man urlcat"


@pytest.mark.parametrize("args", [[], ["a", "b"], ["/etc/hostname", "/etc/hostname"],
                                  ["", ""]], ids=["none", "two", "two valid", "two empty"])
def test_wrong_argument_count_prints_hello_world(run, args):
    result = run(*args)
    assert (result.status, result.stdout, result.stderr) == (255, b"", "Hello World\n")


@pytest.mark.parametrize("address, message", [
    ("", "urlcat: unhandled System.UriFormatException: Invalid URI: The URI is empty.\n"),
    ("example.com", "urlcat: unhandled System.UriFormatException: Invalid URI: "
                    "'example.com' has no scheme; did you mean 'http://example.com'?\n"),
    ("gopher://example.com/", "urlcat: unhandled System.NotSupportedException: The URI "
                              "scheme 'gopher' is not supported; urlcat reads http, "
                              "https, ftp and file addresses.\n"),
    ("relative/path.txt", "urlcat: unhandled System.UriFormatException: Invalid URI: "
                          "'relative/path.txt' is neither an absolute URL nor an "
                          "absolute path.\n"),
    ("file://server/share", "urlcat: unhandled System.UriFormatException: Invalid URI: "
                            "'file://server/share' names a host; a file address may "
                            "name only localhost.\n"),
    ("http://user:hunter2@example.com:99999/",
     "urlcat: unhandled System.UriFormatException: Invalid URI: "
     "'http://***@example.com:99999/': its port is not a number from 0 to "
     "65535.\n"),
    ("http://exa mple.com/", "urlcat: unhandled System.UriFormatException: Invalid URI: "
                             "'http://exa mple.com/': its host holds a character that "
                             "no host name may.\n"),
], ids=["empty", "bare host", "gopher", "relative", "file host", "password hidden",
        "bad host"])
def test_rejected_address_ends_unhandled_with_one_line(run, address, message):
    result = run(address)
    assert (result.status, result.stdout, result.stderr) == (1, b"", message)


@pytest.mark.parametrize("option", ["--help", "-h", "--version", "-V"])
def test_an_option_is_answered_with_the_usage_and_the_version(run, option):
    # urlcat takes no options: one typed where the address goes ends
    # unhandled, as any address the factory rejects, and the report says
    # how urlcat is used and which urlcat this is.
    result = run(option)
    assert (result.status, result.stdout) == (1, b"")
    usage, identity = result.stderr.splitlines()
    assert usage == ("urlcat: unhandled System.UriFormatException: Invalid URI: "
                     f"'{option}' is not an address; usage: urlcat ADDRESS (an http, "
                     "https, ftp or file URL, or an absolute path); see %s." % MANUAL)
    assert re.fullmatch(r"urlcat \d+\.\d+\.\d+, with libcurl \d+\.\d+\.\d+"
                        r"(, [\w-]+( [\w.+~-]+)?)*, (OpenSSL|Schannel)[^,]*(, [\w-]+( [\w.+~-]+)?)*"
                        r" and ada \d+\.\d+\.\d+\.", identity), identity


@pytest.mark.parametrize("address", ["   ", "http://exa\x07mple.com/", "\x1b[2Jhttp://x/",
                                     "./README.md", "C:\\urlcat\\README.md",
                                     "javascript:alert(1)"])
def test_odd_addresses_are_rejected_in_one_escaped_line(run, address):
    result = run(address)
    assert (result.status, result.stdout) == (1, b"")
    assert result.stderr.startswith("urlcat: unhandled System.")
    assert result.stderr.count("\n") == 1
    assert not any(c < " " for c in result.stderr[:-1])
