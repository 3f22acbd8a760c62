-- A company with one campaign of three contacts; the pacing is set by each test.
INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap, disparos_quebra,
                     disparos_tempo_quebra, disparos_tempo) VALUES
  (1, 'Demo', '12.345.678/0001-90', 'demo', md5('demo'), '(11) 98765-4321', 0, 0, 0);
INSERT INTO whatsap_disparo (codigo, campanha, imagem, titulo, texto, status, empresa) VALUES
  (100, 5, '', 'Oferta', 'Texto', 'A', 1);
INSERT INTO whatsap_contatos (codigo, nome, telefone, whatsapp, ativo) VALUES
  (1, 'Ana', '11 5555-0001', 'S', 'S'), (2, 'Bia', '11 5555-0002', 'S', 'S'),
  (3, 'Cid', '11 5555-0003', 'S', 'S');
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado) VALUES
  (100, 1, 'N'), (100, 2, 'N'), (100, 3, 'N');
