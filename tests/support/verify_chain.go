// Verifies a certificate against one trusted root with Go's crypto/x509, as Go's TLS clients do:
// go run verify_chain.go ROOT.pem CERT.pem [HOST]. Exit status 0: it verifies; 1: refused, with Go's
// reason on standard error.
package main

import (
	"crypto/x509"
	"encoding/pem"
	"fmt"
	"os"
)

func certificate(path string) *x509.Certificate {
	data, err := os.ReadFile(path)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	block, _ := pem.Decode(data)
	if block == nil {
		fmt.Fprintln(os.Stderr, path, "holds no PEM block")
		os.Exit(2)
	}
	parsed, err := x509.ParseCertificate(block.Bytes)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	return parsed
}

func main() {
	if len(os.Args) < 3 {
		fmt.Fprintln(os.Stderr, "usage: verify_chain ROOT.pem CERT.pem [HOST]")
		os.Exit(2)
	}
	roots := x509.NewCertPool()
	roots.AddCert(certificate(os.Args[1]))
	options := x509.VerifyOptions{Roots: roots, KeyUsages: []x509.ExtKeyUsage{x509.ExtKeyUsageAny}}
	if len(os.Args) > 3 {
		options.DNSName = os.Args[3]
	}
	if _, err := certificate(os.Args[2]).Verify(options); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
