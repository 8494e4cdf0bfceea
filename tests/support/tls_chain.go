// Serves a certificate chain and its key on 127.0.0.1 and connects to it with Go's TLS client, which
// trusts only the given root and checks the name against the subject alternative names alone. Exits
// 0 after a handshake that verified, printing how many certificates the server sent and how long the
// verified chain is.
//
// go run tls_chain.go CHAIN.pem KEY.pem ROOT.pem SERVER-NAME
package main

import (
	"crypto/tls"
	"crypto/x509"
	"fmt"
	"os"
)

func main() {
	if len(os.Args) != 5 {
		fmt.Fprintln(os.Stderr, "usage: tls_chain CHAIN KEY ROOT NAME")
		os.Exit(2)
	}
	certificate, err := tls.LoadX509KeyPair(os.Args[1], os.Args[2])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	listener, err := tls.Listen("tcp", "127.0.0.1:0", &tls.Config{Certificates: []tls.Certificate{certificate}})
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	defer listener.Close()
	go func() {
		connection, err := listener.Accept()
		if err == nil {
			connection.(*tls.Conn).Handshake()
			connection.Close()
		}
	}()
	root, err := os.ReadFile(os.Args[3])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(2)
	}
	roots := x509.NewCertPool()
	if !roots.AppendCertsFromPEM(root) {
		fmt.Fprintln(os.Stderr, "no root certificate in", os.Args[3])
		os.Exit(2)
	}
	connection, err := tls.Dial("tcp", listener.Addr().String(), &tls.Config{RootCAs: roots, ServerName: os.Args[4]})
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	state := connection.ConnectionState()
	fmt.Println(len(state.PeerCertificates), len(state.VerifiedChains[0]))
	connection.Close()
}
