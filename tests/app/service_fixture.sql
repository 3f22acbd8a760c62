-- The demo company's campaign 5, of three contacts; the pacing is set by each test.
INSERT INTO whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa) VALUES
  (100, 5, '', 'Oferta', 'Texto', 'A', 1);
INSERT INTO whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) VALUES
  (1, 'Ana', '11 5555-0001', 'S', 'S'), (2, 'Bia', '11 5555-0002', 'S', 'S'),
  (3, 'Cid', '11 5555-0003', 'S', 'S');
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) VALUES
  (100, 1, 'N'), (100, 2, 'N'), (100, 3, 'N');
