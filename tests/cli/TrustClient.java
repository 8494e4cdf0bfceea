// A Java TLS client with the JDK's default trust store: reads the page at the address given and ends
// with exit status 0, or 2 when the TLS handshake refuses the server's certificate (1: any other fault).
// Run as a single source file: java TrustClient.java https://127.0.0.1:PORT/
import java.net.URL;
import javax.net.ssl.HttpsURLConnection;
import javax.net.ssl.SSLHandshakeException;

public class TrustClient {
    public static void main(String[] arguments) throws Exception {
        HttpsURLConnection connection = (HttpsURLConnection) new URL(arguments[0]).openConnection();
        connection.setConnectTimeout(20000);
        connection.setReadTimeout(20000);
        try (var page = connection.getInputStream()) {
            page.readAllBytes();
            System.out.println("trusted: " + connection.getResponseCode());
        } catch (SSLHandshakeException refused) {
            System.out.println("refused: " + refused.getMessage());
            System.exit(2);
        }
    }
}
