#!/usr/bin/env python3
"""Makes a throwaway certificate authority and server certificates for TLS tests.

makecerts.py DIR writes into DIR: ca.pem; good.pem/good.key (127.0.0.1 and localhost, from
the CA); expired.pem/expired.key (from the CA, expired yesterday); wronghost.pem/wronghost.key
(for other.example, from the CA); selfsigned.pem/selfsigned.key (127.0.0.1, signs itself).
"""
import datetime
import ipaddress
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

out = sys.argv[1]
now = datetime.datetime.now(datetime.timezone.utc)
day = datetime.timedelta(days=1)


def key():
    return ec.generate_private_key(ec.SECP256R1())


def write(name, cert, private):
    with open(f"{out}/{name}.pem", "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    if private is not None:
        with open(f"{out}/{name}.key", "wb") as f:
            f.write(private.private_bytes(serialization.Encoding.PEM,
                                          serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))


def cert(subject, public, issuer, signer, names, start, end, ca=False):
    builder = (x509.CertificateBuilder()
               .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, subject)]))
               .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, issuer)]))
               .public_key(public).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    return builder.sign(signer, hashes.SHA256())


local = [x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.DNSName("localhost")]
ca_key = key()
write("ca", cert("Test CA", ca_key.public_key(), "Test CA", ca_key, None, now - day, now + 30 * day,
                 ca=True), None)
for name, names, start, end in [("good", local, now - day, now + 30 * day),
                                ("expired", local, now - 30 * day, now - day),
                                ("wronghost", [x509.DNSName("other.example")], now - day,
                                 now + 30 * day)]:
    k = key()
    write(name, cert(name, k.public_key(), "Test CA", ca_key, names, start, end), k)
k = key()
write("selfsigned", cert("selfsigned", k.public_key(), "selfsigned", k, local, now - day,
                         now + 30 * day), k)
