"""The device key in Windows' key storage: made, kept across processes, signing what the portal can check."""

from deployment import portal_proofs
from harness import driver


def test_a_persisted_key_signs_across_runs_until_deleted(machine):
    machine.install("ncrypt.dll")
    made = machine.run(driver("device_key"), "create")
    assert made.exit_code == 0, made.output
    reference, public_key = made.stdout.split()
    # No TPM on this computer: the software store holds it, under a fresh name.
    assert reference.startswith("soft:Tavrel-sign-in-") and len(reference) == len("soft:Tavrel-sign-in-") + 24
    key = portal_proofs.read_public_key(public_key)
    assert key is not None

    text = "tavrel-request-sig/1\nGET\n/portal/hosts\n1700000000000\n" + "0" * 64
    signed = machine.run(driver("device_key"), "sign", reference, text)
    assert signed.exit_code == 0, signed.output
    signature = signed.stdout.strip()
    assert len(signature) == 86
    assert portal_proofs.signature_holds(key, text, signature)
    assert not portal_proofs.signature_holds(key, text + "x", signature)

    assert machine.run(driver("device_key"), "delete", reference).exit_code == 0
    gone = machine.run(driver("device_key"), "sign", reference, text)
    assert gone.exit_code == 1 and "the device key could not be opened" in gone.stderr, gone.output


def test_without_ecdsa_in_key_storage_no_persisted_key_is_made(machine):
    made = machine.run(driver("device_key"), "create")
    assert made.exit_code == 1, made.output
    assert "no device key could be made: in the TPM (" in made.stderr
