#pragma once

class MainWindow;

namespace RequestCreation {

// Makes a new key pair and certificate request from the subject saved in openssl_base.conf:
// temporary/key.pem (unencrypted, readable by its owner only) and temporary/req.pem, which is removed
// first. Reports the outcome to the user.
void create(MainWindow& main);

} // namespace RequestCreation
